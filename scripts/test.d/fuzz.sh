#!/usr/bin/env bash
# Each fuzz target for a bounded time (FUZZ_SECONDS, 30 by default).
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/fuzz.sh"

build_fuzzers
for target in "${FUZZ_TARGETS[@]}"; do
  run_fuzzer "$target" "${FUZZ_SECONDS:-30}"
done
