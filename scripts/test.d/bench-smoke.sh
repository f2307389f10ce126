#!/usr/bin/env bash
# Generated trading days, from a few hundred rows to a full 32767, through
# varnick-merge and through the bare-I/O floor of scripts/bench: both must
# leave the same data files, byte for byte, and the merge must record the
# transit file. The floor's bytes come from the generator's own model of the
# conversion, so this checks the engine against it. Uses the debug build of
# scripts/test. No timing.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"

BIN=build/debug
require_built "$BIN/bench/varnick-bench-generate" "$BIN/bench/varnick-bench-floor" "$BIN/app/varnick-merge"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

check_case() {
  local name="$1"; shift
  local dir="$WORK/$name" transit
  transit="$("$BIN/bench/varnick-bench-generate" "$@" "$dir")"
  cp -a "$dir/root" "$dir/merged"
  cp -a "$dir/root" "$dir/floor"
  "$BIN/app/varnick-merge" --root "$dir/merged" "$transit" >/dev/null
  "$BIN/bench/varnick-bench-floor" "$dir/appends" "$dir/floor/Dorvane/Datafile"
  diff -r "$dir/merged/Dorvane/Datafile" "$dir/floor/Dorvane/Datafile"
  printf '%s\r\n' "$(basename "$transit")" | cmp - "$dir/merged/Dorvane/lastupd.txt"
  echo "$name: merge and floor agree"
}

check_case all-listed --seed 1 --rows 400 --symbols 30
check_case few-listed --seed 2 --rows 300 --symbols 60 --matching 5
check_case one-symbol --seed 3 --rows 200 --symbols 1 --history 0
check_case full-day --seed 4 --rows 32767 --symbols 700  # records fill more than one block
