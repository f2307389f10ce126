#!/usr/bin/env bash
# Each fuzz target for a bounded time (FUZZ_SECONDS, 30 by default).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/fuzz.sh"

build_fuzzers

# The stage must see a crash: an input that the line reader's target is
# told to crash on makes run_fuzzer fail. The input and what the fuzzer
# writes about it stay in a throwaway folder.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'Xvarnick-crash-probe' >"$probe/input"
if FUZZ_FOUND="$probe/found" VARNICK_FUZZ_CRASH_ON=varnick-crash-probe run_fuzzer line_reader 5 "$probe" >/dev/null; then
  echo "FAILED: a fuzzer that crashes was not reported as failing"
  exit 1
fi
echo "-- a crashing fuzzer fails the stage, as it must"

for target in "${FUZZ_TARGETS[@]}"; do
  run_fuzzer "$target" "${FUZZ_SECONDS:-30}"
done
