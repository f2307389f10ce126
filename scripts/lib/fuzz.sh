# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them.
# shellcheck shell=bash

# The targets, as tests/fuzz/CMakeLists.txt builds them: one a line.
mapfile -t FUZZ_TARGETS <"$VARNICK_ROOT/tests/fuzz/targets.txt"
[ "${#FUZZ_TARGETS[@]}" -gt 0 ] || { echo "tests/fuzz/targets.txt lists no fuzz target" >&2; exit 1; }
FUZZ_BUILD="$VARNICK_ROOT/build/fuzz"

build_fuzzers() {
  # libclang-rt-dev is the sanitizer and libFuzzer runtime of the default clang.
  ensure_packages cmake make clang libclang-rt-dev
  CC=clang CXX=clang++ configure_and_build "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNICK_BUILD_FUZZ=ON -DVARNICK_SANITIZE=ON -DVARNICK_BUILD_TESTS=OFF -DVARNICK_BUILD_UI=OFF
}

# run_fuzzer TARGET SECONDS [CORPUS...]: new inputs go to a work corpus in the
# build folder; a crash is written to tests/fuzz/found/ (FUZZ_FOUND) to be
# fixed and then kept in the target's corpus as a regression case. Further
# corpus folders are read as well. Fails when the fuzzer fails.
run_fuzzer() {
  local target="$1" seconds="$2"
  shift 2
  local work="$FUZZ_BUILD/corpus/$target" found="${FUZZ_FOUND:-$VARNICK_ROOT/tests/fuzz/found}"
  local log="$FUZZ_BUILD/$target.log" status=0
  mkdir -p "$work" "$found"
  echo "-- $target: ${seconds}s"
  "$FUZZ_BUILD/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$found/${target}-" \
    "$work" "$VARNICK_ROOT/tests/fuzz/corpus/$target" "$@" >"$log" 2>&1 || status=$?
  # The summary lines only; the whole output stays in the log.
  grep -E "^(#[0-9]+ +DONE|==|SUMMARY|ERROR|Done)" "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "The fuzzer $target failed with status $status; its output is in $log"
  fi
  return "$status"
}
