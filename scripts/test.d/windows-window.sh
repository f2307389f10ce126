#!/usr/bin/env bash
# The window program built for Windows, under Wine: the window tests (Qt
# Test, offscreen platform), then the real varnick.exe in a virtual X server
# (Xvfb), driven with xdotool: provisioning of C:\Dorvane, a merge of a typed
# transit path, the chooser on drives C: and Z: and on a drive that can't be
# opened, Help through the Windows association (WordPad), and Close. Takes
# screenshots of both windows as Windows draws them into
# build/windows/screenshots. Runs in a throwaway Wine prefix.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"

# Never skipped: a machine that can't install these fails the stage.
# fonts-wine: the fonts Windows programs expect (MS Sans Serif, Tahoma,
# Marlett for the frame buttons); Wine falls back to the system fonts without.
ensure_packages g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth xdotool imagemagick

started=$SECONDS
scripts/build-windows
exe="$VARNICK_ROOT/build/windows/app/varnick.exe"
ui_tests="$VARNICK_ROOT/build/windows/tests/ui"
shots="$VARNICK_ROOT/build/windows/screenshots"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
xvfb_pid=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

echo "-- varnick.exe"
# One file: nothing beyond the system's own DLLs, and the Windows subsystem
# (no console window).
dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}' | xargs)"
case " ${dlls,,} " in
  *qt6* | *libstdc++* | *libgcc* | *libwinpthread*) fail "varnick.exe needs the DLLs $dlls" ;;
esac
subsystem="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^Subsystem/ {print $2}')"
[ "$subsystem" = 00000002 ] || fail "varnick.exe has subsystem $subsystem, not Windows GUI (2)"
echo "   $(du -h "$exe" | cut -f1), imports $dlls"

echo "-- preparing a Wine prefix"
wineboot --init >/dev/null 2>&1
wineserver -w

echo "-- window tests under Wine (offscreen platform)"
for test in main_window_test transit_file_chooser_test merge_order_prompt_test control_table_test; do
  printf '   %s: ' "$test"
  status=0
  QT_QPA_PLATFORM=offscreen wine "$ui_tests/$test.exe" >"$work/$test.log" 2>&1 || status=$?
  tr -d '\r' <"$work/$test.log" | grep '^Totals' || true
  if [ "$status" != 0 ]; then
    tr -d '\r' <"$work/$test.log" | grep -v '^PASS' >&2 || true
    fail "$test ended with status $status"
  fi
done
# Wine's desktop process keeps the display it started with: let this
# session end before the one with a display.
wineserver -w

echo "-- varnick.exe in a virtual X server"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
# Windows draws the window frames itself, as on a Windows desktop.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1

drive_c="$WINEPREFIX/drive_c"
start="$work/start"  # the folder varnick.exe starts in, on drive Z:
mkdir -p "$start"
transit_row() { printf '%-4s %11s %8s %8s %8s%10s%8s%8s\r\n' "$@"; }
record() { printf '%s,105.5,106.0312,104.25,105.9688,1520,30211\r\n' "$1"; }

# Drive M: is a drive whose root can't be opened (it is a file), as a drive
# without a medium is.
ln -s /etc/hostname "$WINEPREFIX/dosdevices/m:"

# wait_for WHAT COMMAND...: retries COMMAND for up to 20 seconds; fails with
# WHAT (which ends the stage unless the caller tests the outcome).
wait_for() {
  local what="$1"; shift
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "$what"
  return 1
}
visible() { xdotool search --onlyvisible --name "$1"; }
hidden() { ! visible "$1"; }
holds() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
# keys WINDOW KEY...: gives WINDOW the keyboard focus and presses the keys.
keys() {
  local window="$1"; shift
  xdotool windowfocus "$window" && sleep 0.3 && xdotool key --delay 100 "$@"
}
# shot NAME WINDOW: the screen's picture of WINDOW, frame included.
shot() {
  local x y width height
  eval "$(xdotool getwindowgeometry --shell "$2" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr 'A-Z' 'a-z')"
  mkdir -p "$shots"
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$shots/$1.png"
}

# The Select button: at 304,136 in the client area (pixels at 96 DPI), which
# Windows' frame moves by its border (3) and caption (22).
click_select() { xdotool mousemove --window "$main" 331 169 click 1; }

smoke() {
  (cd "$start" && exec wine "$exe") &
  pid=$!
  wait_for "no window titled Varnick appeared" visible '^Varnick$' || return
  main="$(visible '^Varnick$' | head -n1)"
  for file in Datafile Ahelpfil.rtf Aboutfil.rtf DVSYMBOL.TXT; do
    wait_for "C:\\Dorvane\\$file was not provisioned" test -e "$drive_c/Dorvane/$file" || return
  done
  [ ! -e "$drive_c/Dorvane/lastupd.txt" ] || fail "a last-update file was created"

  printf 'ZB\r\n' >"$drive_c/Dorvane/DVSYMBOL.TXT"
  mkdir -p "$drive_c/quotes"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/quotes/08202000.txt"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/08222000.txt"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$start/08232000.txt"
  printf 'x\r\n' >"$drive_c/zz-other.txt"
  printf 'x\r\n' >"$start/zz-other.txt"

  echo "   a typed transit path, Alt+U"
  # The Update button has the focus; the next in the keyboard order is the
  # text box, which selects its text when tabbed into.
  keys "$main" Tab
  xdotool type --delay 50 'C:\quotes\08202000.txt'
  keys "$main" alt+u
  wait_for "Alt+U did not merge C:\\quotes\\08202000.txt: ZB.txt holds $(cat "$drive_c/Dorvane/Datafile/ZB.txt" 2>&1)" \
    holds "$drive_c/Dorvane/Datafile/ZB.txt" "$(record 08/20/2000)" || return
  wait_for "lastupd.txt does not name 08202000.txt" holds "$drive_c/Dorvane/lastupd.txt" $'08202000.txt\r' || return
  sleep 0.5
  shot main-window-windows "$main"

  echo "   Help opens Ahelpfil.rtf in WordPad"
  keys "$main" alt+h
  if wait_for "no WordPad window appeared" visible '[Ww]ord[Pp]ad'; then
    wordpad="$(visible '[Ww]ord[Pp]ad' | head -n1)"
    # WordPad names its window "Document" until it has loaded the file.
    wait_for "WordPad shows $(xdotool getwindowname "$wordpad" 2>&1), not Ahelpfil.rtf" \
      bash -c "xdotool getwindowname $wordpad | grep -qi Ahelpfil"
    keys "$wordpad" alt+F4
    wait_for "WordPad did not close" hidden '[Ww]ord[Pp]ad'
  fi

  echo "   the chooser: drive M: can't be opened, then drive C:"
  click_select
  wait_for "Select did not open the chooser" visible '^Select Transit file$' || return
  chooser="$(visible '^Select Transit file$' | head -n1)"
  # The file name box has the focus; then Cancel, OK, the drive list.
  keys "$chooser" Tab Tab Tab m
  if wait_for "drive M: gave no error box" visible '^Error$'; then
    keys "$(visible '^Error$' | head -n1)" Return
    wait_for "the error box did not close" hidden '^Error$'
  fi
  keys "$chooser" c
  sleep 1
  shot chooser-windows "$chooser"
  # Into the file list (its first file is selected), another file, back to
  # the first, which names it; Enter is OK.
  keys "$chooser" Tab Tab End Home Return
  wait_for "OK did not hide the chooser" hidden '^Select Transit file$'
  keys "$main" alt+u
  wait_for "the chooser on drive C: did not give C:\\08222000.txt" \
    holds "$drive_c/Dorvane/lastupd.txt" $'08222000.txt\r'

  echo "   the chooser again: drive Z:, at the start folder"
  click_select
  wait_for "Select did not open the chooser again" visible '^Select Transit file$' || return
  # The focus is where it was left, on the file list; back to the drive list.
  keys "$chooser" shift+Tab shift+Tab z Tab Tab End Home Return
  wait_for "OK did not hide the chooser" hidden '^Select Transit file$'
  keys "$main" alt+u
  wait_for "the chooser on drive Z: did not give the start folder's 08232000.txt" \
    holds "$drive_c/Dorvane/lastupd.txt" $'08232000.txt\r'
  holds "$drive_c/Dorvane/Datafile/ZB.txt" "$(record 08/20/2000; record 08/22/2000; record 08/23/2000)" ||
    fail "ZB.txt holds $(od -c "$drive_c/Dorvane/Datafile/ZB.txt")"

  echo "   Alt+C ends the program"
  keys "$main" alt+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Alt+C did not end the program"
    return
  fi
  local status=0
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "the program ended with status $status"
  pid=
}
pid=
smoke
[ -z "$pid" ] || kill "$pid" 2>/dev/null || true

if [ "$failures" -gt 0 ]; then
  echo "Window program under Wine: $failures check(s) failed" >&2
  exit 1
fi
echo "Window program under Wine: all checks passed ($((SECONDS - started)) s)"
