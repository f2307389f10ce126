# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them.
# shellcheck shell=bash

FUZZ_TARGETS=(line_reader data_items date_stamp convert_record)
FUZZ_BUILD="$VARNICK_ROOT/build/fuzz"

build_fuzzers() {
  ensure_packages cmake make clang libclang-rt-14-dev
  CC=clang CXX=clang++ configure_and_build "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNICK_BUILD_FUZZ=ON -DVARNICK_SANITIZE=ON -DVARNICK_BUILD_TESTS=OFF -DVARNICK_BUILD_UI=OFF
}

# run_fuzzer TARGET SECONDS: new inputs go to a work corpus in the build
# folder; a crash is written to tests/fuzz/found/ to be fixed and then kept
# in the target's corpus as a regression case.
run_fuzzer() {
  local target="$1" seconds="$2"
  local work="$FUZZ_BUILD/corpus/$target" found="$VARNICK_ROOT/tests/fuzz/found"
  mkdir -p "$work" "$found"
  echo "-- $target: ${seconds}s"
  "$FUZZ_BUILD/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$found/${target}-" \
    "$work" "$VARNICK_ROOT/tests/fuzz/corpus/$target" 2>&1 | grep -E "^(#[0-9]+ +DONE|==|SUMMARY|ERROR|Done)" || true
  return "${PIPESTATUS[0]}"
}
