#!/usr/bin/env bash
# The Windows build under Wine: cross-builds the engine, varnick-merge.exe
# and the engine tests with MinGW-w64, runs the engine tests, and checks that
# varnick-merge.exe merges as the Linux build does: the same data files to
# the byte, the same output and the same exit statuses. Runs in a throwaway
# Wine prefix.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/wine.sh"
source "$(dirname "$0")/../lib/transit.sh"
source "$(dirname "$0")/../lib/skips.sh"
cd "$VARNICK_ROOT"

# Never skipped: a machine that can't install these fails the stage.
ensure_packages g++-mingw-w64-x86-64-posix googletest wine wine64

started=$SECONDS
scripts/build-windows
tests_dir=build/windows/tests/engine
merge_exe=build/windows/app/varnick-merge.exe

# The Linux varnick-merge to compare with: the debug build of scripts/test,
# brought up to date (or made, when the stage runs on its own).
configure_and_build build/debug -DCMAKE_BUILD_TYPE=Debug -DVARNICK_WERROR=ON >/dev/null
linux_merge=build/debug/app/varnick-merge

work="$(mktemp -d)"
use_wine_prefix "$work"
cleanup() {
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT

echo "-- preparing a Wine prefix"
init_wine_prefix

# Every Wine program is bounded: one that hangs fails the stage.
echo "-- engine tests under Wine"
# The whole output in a log: the summary is shown, the failures with it;
# a skipped test fails the stage unless tests/allowed_skips.txt lists it.
engine_log="$work/engine_tests.log"
status=0
bounded 900 wine "$tests_dir/engine_tests.exe" >"$engine_log" 2>&1 || status=$?
sed -i 's/\r$//' "$engine_log"
grep -E '^\[  (PASSED  |SKIPPED )\] [0-9]|^\[==========\] [0-9]' "$engine_log" || true
if [ "$status" != 0 ]; then
  grep -Ev '^\[ +(RUN|OK) +\]' "$engine_log" >&2 || true
  fail "the engine tests under Wine ended with status $status"
fi
grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.' "$engine_log" || fail "no engine test passed under Wine"
check_skips windows "$engine_log"
end_checks
# Each fuzz target's corpus, as tests/fuzz/targets.txt lists them.
mapfile -t fuzz_targets <tests/fuzz/targets.txt
[ "${#fuzz_targets[@]}" -gt 0 ] || fail "tests/fuzz/targets.txt lists no fuzz target"
for name in "${fuzz_targets[@]}"; do
  replay="build/windows/tests/fuzz/${name}_replay.exe"
  [ -e "$replay" ] || { fail "$replay was not built"; continue; }
  printf '   fuzz corpus %s: ' "$name"
  bounded 300 wine "$replay" "$(windows_path "$VARNICK_ROOT/tests/fuzz/corpus/$name")"
done
end_checks

# Statically linked: nothing beyond the system's own DLLs.
for exe in "$merge_exe" "$tests_dir/engine_tests.exe"; do
  dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}' | xargs)"
  case " ${dlls,,} " in
    *libstdc++* | *libgcc* | *libwinpthread*) fail "$exe needs the DLLs $dlls" ;;
  esac
done

# run_merge OUT PROGRAM ARGS...: runs one merge, keeping its output in
# OUT.stdout and OUT.stderr (Windows line ends as Linux ones) and its exit
# status in OUT.status.
run_merge() {
  local out="$1"; shift
  local status=0
  "$@" >"$out.stdout" 2>"$out.stderr" || status=$?
  sed -i 's/\r$//' "$out.stdout" "$out.stderr"
  echo "$status" >"$out.status"
}

echo "-- the worked example, with --root"
root="$work/example"
mkdir -p "$root/Dorvane/Datafile" "$root/quotes"
printf 'ZB\r\n' >"$root/Dorvane/DVSYMBOL.TXT"
transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$root/quotes/08202000.txt"
run_merge "$work/example" bounded 120 wine "$merge_exe" --root "$(windows_path "$root")" "$(windows_path "$root/quotes/08202000.txt")"
[ "$(cat "$work/example.status")" = 0 ] || fail "worked example: exit status $(cat "$work/example.status")"
[ "$(cat "$work/example.stdout")" = "Update completed" ] || fail "worked example: printed $(cat "$work/example.stdout")"
[ "$(cat "$root/Dorvane/Datafile/ZB.txt")" = $'08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r' ] ||
  fail "worked example: ZB.txt holds $(od -c "$root/Dorvane/Datafile/ZB.txt")"
[ "$(cat "$root/Dorvane/lastupd.txt")" = $'08202000.txt\r' ] || fail "worked example: lastupd.txt is wrong"

echo "-- the fixed locations on the prefix's drive C:"
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/Dorvane/Datafile" "$drive_c/quotes"
printf 'ZB\r\n' >"$drive_c/Dorvane/DVSYMBOL.TXT"
printf 'older\r\n' >"$drive_c/Dorvane/Datafile/ZB.txt"
transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/quotes/08202000.txt"
run_merge "$work/fixed" bounded 120 wine "$merge_exe" 'C:\quotes\08202000.txt'
[ "$(cat "$work/fixed.status") $(cat "$work/fixed.stdout")" = "0 Update completed" ] ||
  fail "fixed locations: $(cat "$work/fixed.stdout" "$work/fixed.stderr")"
[ "$(cat "$drive_c/Dorvane/Datafile/ZB.txt")" = $'older\r\n08/20/2000,105.5,106.0312,104.25,105.9688,1520,30211\r' ] ||
  fail "fixed locations: ZB.txt holds $(od -c "$drive_c/Dorvane/Datafile/ZB.txt")"
[ "$(cat "$drive_c/Dorvane/lastupd.txt")" = $'08202000.txt\r' ] || fail "fixed locations: lastupd.txt is wrong"

echo "-- Linux and Wine merge alike"
# One data folder per system, the same inputs in both; a sequence of runs,
# each compared by output, exit status and every file.
make_inputs() {
  local r="$1"
  mkdir -p "$r/dorvane/DATAFILE" "$r/quotes"
  printf 'ZB\r\nCL\r\n"US"\r\nzb\r\n\r\nGC\r\n' >"$r/dorvane/dvsymbol.txt"
  printf 'history\r\n' >"$r/dorvane/DATAFILE/cl.TXT"
  printf '07312000.txt\r\n' >"$r/dorvane/LastUpd.txt"
  {
    transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211
    transit_row CL 23.45 24.00 23.00 23.50 '' 10000 5
    transit_row zb 99-01 100 98-00 99-8 '' 12 7
    transit_row '' 1 2 3 4 '' 5 6
    transit_row US 110-02 110-03 110-01 110-02 '' 99 1
    # a lone LF inside a row, and no line end after the last row
    transit_row ZB 1-01 2 3 4 $'lone\nLF' 7 8 | head -c -2
  } >"$r/quotes/08202000.txt"
  printf 'CL\r\n' >"$r/quotes/08212000.txt"
  transit_row CL 1 105-AB 3 4 '' 5 6 >"$r/quotes/08222000.txt"
}
linux_root="$work/linux"
wine_root="$work/wine"
make_inputs "$linux_root"
make_inputs "$wine_root"
runs=("08202000.txt" "08202000.txt" "08212000.txt" "08222000.txt" "08232000.txt" "--bogus" "08242000.txt")
for i in "${!runs[@]}"; do
  transit="${runs[$i]}"
  if [ "$transit" = --bogus ]; then
    linux_args=(--bogus x.txt)
    wine_args=(--bogus x.txt)
  else
    linux_args=(--root "$linux_root" "$linux_root/quotes/$transit")
    wine_args=(--root "$(windows_path "$wine_root")" "$(windows_path "$wine_root/quotes/$transit")")
  fi
  [ "$i" = 6 ] && rm "$linux_root/dorvane/dvsymbol.txt" "$wine_root/dorvane/dvsymbol.txt"
  run_merge "$work/linux.$i" "$linux_merge" "${linux_args[@]}"
  run_merge "$work/wine.$i" bounded 120 wine "$merge_exe" "${wine_args[@]}"
  for part in status stdout; do
    cmp -s "$work/linux.$i.$part" "$work/wine.$i.$part" ||
      fail "run $i ($transit): $part differs: Linux $(cat "$work/linux.$i.$part"), Wine $(cat "$work/wine.$i.$part")"
  done
  [ "$(cat "$work/linux.$i.status")" = 0 ] || [ -s "$work/wine.$i.stderr" ] || fail "run $i ($transit): no cause given"
  diff -r -x lastupd.und "$linux_root" "$wine_root" >/dev/null ||
    fail "run $i ($transit): the files differ: $(diff -r -x lastupd.und "$linux_root" "$wine_root")"
  # The undo record names each file as the system found it: on Linux as on
  # disk, on Windows as written, since Windows matches names without regard
  # to case itself. The same record but for case.
  undo=dorvane/lastupd.und
  [ -e "$linux_root/$undo" ] || fail "run $i ($transit): no undo record"
  diff -i "$linux_root/$undo" "$wine_root/$undo" >/dev/null ||
    fail "run $i ($transit): the undo records differ: $(diff "$linux_root/$undo" "$wine_root/$undo")"
  echo "   run $i, $transit: exit $(cat "$work/wine.$i.status"), $(cat "$work/wine.$i.stdout" | head -1)"
done
expected_statuses="0 3 0 2 2 64 1"
got_statuses="$(for i in "${!runs[@]}"; do cat "$work/wine.$i.status"; done | xargs)"
[ "$got_statuses" = "$expected_statuses" ] || fail "exit statuses $got_statuses, expected $expected_statuses"

end_checks
echo "Windows build under Wine: all checks passed ($((SECONDS - started)) s)"
