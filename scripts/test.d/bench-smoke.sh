#!/usr/bin/env bash
# Generated trading days, from a few hundred rows to a full 32767, through
# varnick-merge and through both floors of scripts/bench: all three must
# leave the same data files, byte for byte; the merge and the durable floor
# must record the transit file in lastupd.txt alike, and the durable floor
# must leave no journal behind. The floors' bytes come from the generator's
# own model of the conversion, so this checks the engine against it. Uses the
# debug build of scripts/test. No timing.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"

BIN=build/debug
require_built "$BIN/bench/varnick-bench-generate" "$BIN/bench/varnick-bench-floor" \
  "$BIN/bench/varnick-bench-durable-floor" "$BIN/app/varnick-merge"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

check_case() {
  local name="$1"; shift
  local dir="$WORK/$name" transit
  transit="$("$BIN/bench/varnick-bench-generate" "$@" "$dir")"
  cp -a "$dir/root" "$dir/merged"
  cp -a "$dir/root" "$dir/floor"
  cp -a "$dir/root" "$dir/durable"
  "$BIN/app/varnick-merge" --root "$dir/merged" "$transit" >/dev/null
  "$BIN/bench/varnick-bench-floor" "$dir/appends" "$dir/floor/Dorvane/Datafile"
  "$BIN/bench/varnick-bench-durable-floor" "$dir/appends" "$dir/durable/Dorvane" "$transit"
  diff -r "$dir/merged/Dorvane/Datafile" "$dir/floor/Dorvane/Datafile"
  diff -r "$dir/merged/Dorvane/Datafile" "$dir/durable/Dorvane/Datafile"
  printf '%s\r\n' "$(basename "$transit")" | cmp - "$dir/merged/Dorvane/lastupd.txt"
  cmp "$dir/merged/Dorvane/lastupd.txt" "$dir/durable/Dorvane/lastupd.txt"
  if [ -e "$dir/durable/Dorvane/lastupd.jnl" ]; then
    fail "$name: the durable floor left its journal behind"
    end_checks
  fi
  echo "$name: merge and both floors agree"
}

check_case all-listed --seed 1 --rows 400 --symbols 30
check_case few-listed --seed 2 --rows 300 --symbols 60 --matching 5
check_case one-symbol --seed 3 --rows 200 --symbols 1 --history 0
check_case full-day --seed 4 --rows 32767 --symbols 700  # records fill more than one block
check_case hot --seed 5 --rows 2000 --symbols 300 --hot 3  # 97 listed symbols get no row

# The instructions, peak memory, page faults and system calls of a Release
# build against their budgets in bench/budgets: no time is measured.
scripts/bench-guard
