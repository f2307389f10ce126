#!/usr/bin/env bash
# The window program built for Windows, under Wine: the window tests (Qt
# Test, offscreen platform); the installer (scripts/package-windows) put in
# with msiexec; then the installed varnick.exe in a virtual X server (Xvfb),
# driven with xdotool: provisioning of C:\Dorvane, a merge of a typed
# transit path, Help through the Windows association (WordPad), the chooser
# on a drive that can't be listed and on drives C: and Z:, and Close; the
# installed varnick-merge.exe; installing again (a repair), a rebuild and a
# later version (each replaces the installed one) and removing it. Takes
# screenshots of both windows as Windows draws them into
# build/windows/screenshots. Runs in a throwaway Wine prefix.
#
# Every wait is bounded: a Wine program that hangs, or a window that never
# shows, fails its check after a fixed time instead of holding the stage.
set -Eeuo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/wine.sh"
source "$(dirname "$0")/../lib/x11.sh"
source "$(dirname "$0")/../lib/transit.sh"
source "$(dirname "$0")/../lib/skips.sh"
# A command that fails outside a check ends the stage; say which.
trap 'echo "FAIL: line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR
cd "$VARNICK_ROOT"

# Never skipped: a machine that can't install these fails the stage.
# fonts-wine: the fonts Windows programs expect (MS Sans Serif, Tahoma,
# Marlett for the frame buttons); Wine falls back to the system fonts without.
ensure_packages g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth xdotool imagemagick

started=$SECONDS
# The installer, from the Windows build (which scripts/package-windows makes
# first with scripts/build-windows).
msi="$(scripts/package-windows | tail -n 1)"
version="$(basename "$msi" -x64.msi)"
version="${version#varnick-}"
exe="$VARNICK_ROOT/build/windows/app/varnick.exe"
ui_tests="$VARNICK_ROOT/build/windows/tests/ui"
shots="$VARNICK_ROOT/build/windows/screenshots"
require_built "$exe"
rm -rf "$shots"  # only this run's pictures

work="$(mktemp -d)"
use_wine_prefix "$work"
unset QT_QPA_PLATFORM DISPLAY
pid=
msi_next=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  [ -z "$msi_next" ] || rm -f "$msi_next"
  stop_wine
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
drive_c="$WINEPREFIX/drive_c"

# bounded (scripts/lib/common.sh): whatever runs on in the Wine prefix after
# a bound is reached is ended by wineserver -k in the cleanup.

echo "-- varnick.exe"
# One file: nothing beyond the system's own DLLs, and the Windows subsystem
# (no console window).
headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
dlls="$(awk '/DLL Name/ {print $3}' <<<"$headers" | xargs)"
[ -n "$dlls" ] || fail "varnick.exe imports no DLL at all: objdump did not read it"
case " ${dlls,,} " in
  *qt6* | *libstdc++* | *libgcc* | *libwinpthread*) fail "varnick.exe needs the DLLs $dlls" ;;
esac
subsystem="$(awk '/^Subsystem/ {print $2}' <<<"$headers")"
[ "$subsystem" = 00000002 ] || fail "varnick.exe has subsystem $subsystem, not Windows GUI (2)"
echo "   $(du -h "$exe" | cut -f1), imports $dlls"

echo "-- preparing a Wine prefix"
init_wine_prefix
# Wine's own fonts (fonts-wine: MS Sans Serif, Tahoma, Marlett for the frame
# buttons) are not given to programs by Debian's Wine 8 unless they are in
# the prefix's font folder, as a Windows system has them. Without them a
# program gets the host's fonts, and the first that Qt takes (DejaVu Math)
# draws a text box's text outside the box.
ln -s /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
end_checks

echo "-- window tests under Wine (offscreen platform)"
# Wine keeps the host's QT_* variables from Windows programs (a Linux Qt
# setting means nothing to them); WINEQT_NAME reaches them as QT_NAME.
# Offscreen: no display is needed. Force-stderr logging: without a console
# Qt Test on Windows writes its log to the debugger, not to standard output.
# The font folder: the offscreen platform reads fonts from a folder, here
# Wine's own.
test_bound=180  # seconds; each takes about 5
for test in main_window_test transit_file_chooser_test merge_order_prompt_test control_table_test; do
  printf '   %s: ' "$test"
  log="$work/$test.log"
  failed_before=$failures
  status=0
  WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1 WINEQT_QPA_FONTDIR='Z:\usr\share\wine\fonts' \
    bounded "$test_bound" wine "$ui_tests/$test.exe" >"$log" 2>&1 || status=$?
  sed -i 's/\r$//' "$log"
  totals="$(grep '^Totals:' "$log" || true)"
  echo "${totals:-no totals}"
  if [ "$status" = 124 ]; then
    fail "$test did not finish within $test_bound s"
  elif [ "$status" != 0 ]; then
    fail "$test ended with status $status"
  elif [[ ! "$totals" =~ ^Totals:\ [1-9][0-9]*\ passed,\ 0\ failed, ]]; then
    fail "$test did not report passed tests and none failed"
  fi
  # A skip fails too, unless tests/allowed_skips.txt lists it.
  check_skips windows "$log"
  [ "$failures" = "$failed_before" ] || grep -v '^PASS' "$log" >&2 || true
done
# Wine's desktop process keeps the display it started with: let this
# session end before the one with a display.
bounded 120 wineserver -w || fail "the window tests' programs did not end (status $?)"
end_checks

echo "-- the installer: msiexec /i $(basename "$msi")"
installed="$drive_c/Program Files/Varnick"
built=("$VARNICK_ROOT/build/windows/app/varnick.exe" "$VARNICK_ROOT/build/windows/app/varnick-merge.exe"
  "$VARNICK_ROOT/build/windows/msi/files/README.txt")
# msiexec ARGS...: Wine's msiexec, quiet. Its status is Windows' modulo 256
# (1603, a failed install, ends it with 67). winemenubuilder is off: it
# would copy the Start menu shortcut into this machine's own menu.
msiexec() {
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" bounded 300 wine msiexec "$@" /qn >/dev/null 2>&1
}
# The Start menu shortcuts named Varnick. Windows puts a per-machine
# install's into the all-users Start menu; Wine 8 puts it into the
# installing user's.
shortcuts() {
  local lnk
  for lnk in "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnick.lnk" \
    "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/Varnick.lnk; do
    if [ -e "$lnk" ]; then printf '%s\n' "$lnk"; fi
  done
}
# registered KEY NAME VALUE...: for each subkey of KEY whose value NAME is
# Varnick, a line of its VALUEs joined by |.
registered() {
  local key="$1" listing
  shift
  listing="$(bounded 60 wine reg query "$key" /s 2>/dev/null)" || return 1
  tr -d '\r' <<<"$listing" | awk -v names="$*" '
    BEGIN { n = split(names, want, " ") }
    function flush(  i, line) {
      if (value[want[1]] == "Varnick") {
        line = value[want[2]]
        for (i = 3; i <= n; i++) line = line "|" value[want[i]]
        print line
      }
      split("", value)
    }
    /^HKEY_/ { flush(); next }
    $2 ~ /^REG_/ { v = $0; sub(/^ *[^ ]+ +REG_[A-Z_]+ */, "", v); value[$1] = v }
    END { flush() }'
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
products_key='HKLM\Software\Classes\Installer\Products'

installed_files() { find "$installed" -mindepth 1 -printf '%P\n' | sort | xargs; }
# check_installed VERSION: Varnick VERSION is installed, once: its three
# files as built, one Start menu shortcut that starts varnick.exe with
# Varnick's icon, and one Programs and Features entry with the version, the
# publisher, the size (KiB) and the icon.
check_installed() {
  local listing='' file lnks targets entries icon size
  if [ -d "$installed" ]; then listing="$(installed_files)"; fi
  [ "$listing" = "README.txt varnick-merge.exe varnick.exe" ] ||
    fail "Program Files\\Varnick holds '$listing', not the three files"
  for file in "${built[@]}"; do
    [ ! -e "$installed/${file##*/}" ] || cmp -s "$file" "$installed/${file##*/}" ||
      fail "the installed ${file##*/} is not the built one"
  done
  mapfile -t lnks < <(shortcuts)
  if [ "${#lnks[@]}" != 1 ]; then
    fail "${#lnks[@]} Start menu shortcuts named Varnick, not one"
  else
    # The target is in the shortcut as ANSI text, the icon as UTF-16.
    targets="$(strings -a "${lnks[0]}"; strings -a -e l "${lnks[0]}")"
    grep -qxF 'C:\Program Files\Varnick\varnick.exe' <<<"$targets" ||
      fail "the shortcut does not start C:\\Program Files\\Varnick\\varnick.exe"
    grep -q '\\varnick\.ico$' <<<"$targets" || fail "the shortcut does not show Varnick's icon"
  fi
  size=$((($(cat "${built[@]}" | wc -c) + 1023) / 1024))
  entries="$(registered "$uninstall_key" DisplayName DisplayVersion Publisher Size)" || fail "reg query failed"
  [ "$entries" = "$1|Varnick|$size" ] ||
    fail "Programs and Features lists Varnick as '${entries//$'\n'/' and '}', not '$1|Varnick|$size' (version|publisher|KiB)"
  # Programs and Features takes an installed product's icon from here.
  icon="$(registered "$products_key" ProductName ProductIcon)" || fail "reg query failed"
  icon="${icon#C:\\}"
  cmp -s "$VARNICK_ROOT/build/windows/msi/files/varnick.ico" "$drive_c/${icon//\\//}" ||
    fail "the product's icon is '$icon', not Varnick's"
}

status=0
msiexec /i "$(windows_path "$msi")" || status=$?
[ "$status" = 0 ] || fail "msiexec /i ended with status $status"
check_installed "$version"
# The first start provisions C:\Dorvane, not the installer.
[ ! -e "$drive_c/Dorvane" ] || fail "installing wrote C:\\Dorvane"
bounded 120 wineserver -w || fail "the installer's programs did not end (status $?)"
end_checks

echo "-- varnick.exe in a virtual X server"
# Drive M: is a drive whose root can't be listed, as a drive without a
# medium is: it is a file. (Wine has no drives without a medium, and does
# not list a drive letter whose target is missing.) Made while no Wine
# program runs: Wine's mount manager reads the drive letters when it starts,
# and a letter added later is not listed to programs.
ln -s /etc/hostname "$WINEPREFIX/dosdevices/m:"
start_xvfb "$work"
# Windows draws the window frames itself, as on a Windows desktop.
bounded 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 ||
  fail "the frame setting was not written (status $?)"

start="$work/start"  # the folder varnick.exe starts in, on drive Z:
mkdir -p "$start"
record() { printf '%s,105.5,106.0312,104.25,105.9688,1520,30211\r\n' "$1"; }

holds() { [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; }
# Windows' frame, drawn inside the X window, moves the client area by its
# border (3 pixels) and caption (22); the forms' controls are at fixed
# places (twips at 96 DPI).
click_select() { click "$main" 331 169; }        # the Select button
click_drive_list() { click "$chooser" 290 260; } # opens the drives' list
# pick_drive LETTER: picks the drive from the chooser's drive list, as a
# user does: the list opens, the letter moves to the drive, Enter takes it.
pick_drive() {
  click_drive_list && sleep 0.5 && x key --delay 100 "$1" Return
}
# The driven run, one scenario after another, each starting where the one
# before left the program. A failed check that the scenarios after it can't
# do without stops the run: the scenario calls stuck and returns (with 0, so
# that the failure is counted and set -e still ends the stage on any other
# failing command); the cleanup then ends the program.
stuck=
stuck() { stuck=1; }

smoke_start() {
  # Bounded as a whole: the program is ended after 5 minutes at the latest.
  (cd "$start" && exec timeout -k 5 300 wine "$installed/varnick.exe") &
  pid=$!
  wait_for "no window titled Varnick appeared" visible '^Varnick$' || { stuck; return; }
  main="$(visible '^Varnick$' | head -n1)"
  for file in Datafile Ahelpfil.rtf Aboutfil.rtf DVSYMBOL.TXT; do
    wait_for "C:\\Dorvane\\$file was not provisioned" test -e "$drive_c/Dorvane/$file" || { stuck; return; }
  done
  [ ! -e "$drive_c/Dorvane/lastupd.txt" ] || fail "a last-update file was created"

  printf 'ZB\r\n' >"$drive_c/Dorvane/DVSYMBOL.TXT"
  mkdir -p "$drive_c/quotes"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/quotes/08202000.txt"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/08222000.txt"
  transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$start/08232000.txt"
  printf 'x\r\n' >"$drive_c/zz-other.txt"
  printf 'x\r\n' >"$start/zz-other.txt"
}

smoke_typed_path() {
  echo "   a typed transit path, Alt+U"
  # The Update button has the focus; the next in the keyboard order is the
  # text box, which selects its text when tabbed into.
  keys "$main" Tab
  x type --delay 50 'C:\quotes\08202000.txt'
  keys "$main" alt+u
  until_ok holds "$drive_c/Dorvane/Datafile/ZB.txt" "$(record 08/20/2000)" ||
    { fail "Alt+U did not merge C:\\quotes\\08202000.txt: ZB.txt holds $(cat "$drive_c/Dorvane/Datafile/ZB.txt" 2>&1)"; stuck; return; }
  wait_for "lastupd.txt does not name 08202000.txt" holds "$drive_c/Dorvane/lastupd.txt" $'08202000.txt\r' ||
    { stuck; return; }
  sleep 0.5
  shot "$shots/main-window-windows.png" "$main"
  # The text box shows the typed path: dark pixels inside its border (the
  # box is at 104,136 in the client area, 193 by 25; a lone text cursor
  # has about 15).
  local dark
  dark="$(bounded 30 convert "$shots/main-window-windows.png" -crop 184x17+111+162 +repage \
    -colorspace Gray -threshold 50% -format '%[fx:round((1-mean)*w*h)]' info:)"
  [ "$dark" -gt 60 ] || fail "the Update file box shows no text ($dark dark pixels)"
}

smoke_help() {
  echo "   Help opens Ahelpfil.rtf in WordPad"
  keys "$main" alt+h
  local wordpad
  if wait_for "no WordPad window appeared" x search --onlyvisible --name '[Ww]ord[Pp]ad'; then
    wordpad="$(x search --onlyvisible --name '[Ww]ord[Pp]ad' | head -n1)"
    # WordPad names its window "Document" until it has loaded the file.
    until_ok bash -c "timeout 10 xdotool getwindowname $wordpad | grep -qi Ahelpfil" ||
      fail "WordPad shows $(x getwindowname "$wordpad" 2>&1), not Ahelpfil.rtf"
    keys "$wordpad" alt+F4
    wait_for "WordPad did not close" bash -c "! timeout 10 xdotool search --onlyvisible --name '[Ww]ord[Pp]ad'" || :
  fi
}

smoke_drive_error() {
  echo "   the chooser: drive M: can't be listed"
  click_select
  wait_for "Select did not open the chooser" visible '^Select Transit file$' || { stuck; return; }
  chooser="$(visible '^Select Transit file$' | head -n1)"
  hidden '^Error$' || { fail "an error box was shown before drive M: was picked"; stuck; return; }
  pick_drive m
  if ! wait_for "drive M: gave no \"Drive error!\" box" visible '^Error$'; then
    shot "$shots/drive-m-failed.png" "$chooser"
  else
    shot "$shots/drive-error-windows.png" "$(visible '^Error$' | head -n1)"
    keys "$(visible '^Error$' | head -n1)" Return
    wait_for "the error box did not close" hidden '^Error$' || { stuck; return; }
  fi
}

smoke_chooser_on_c() {
  echo "   the chooser on drive C:"
  pick_drive c
  sleep 1
  shot "$shots/chooser-windows.png" "$chooser"
  # The focus is on the drive list. Into the file list (its first file is
  # selected), another file, back to the first, which names it; Enter is OK.
  keys "$chooser" Tab Tab End Home Return
  wait_for "OK did not hide the chooser" hidden '^Select Transit file$' || { stuck; return; }
  keys "$main" alt+u
  wait_for "the chooser on drive C: did not give C:\\08222000.txt" \
    holds "$drive_c/Dorvane/lastupd.txt" $'08222000.txt\r' || stuck
}

smoke_chooser_on_z() {
  echo "   the chooser again: drive Z:, at the start folder"
  click_select
  wait_for "Select did not open the chooser again" visible '^Select Transit file$' || { stuck; return; }
  chooser="$(visible '^Select Transit file$' | head -n1)"
  pick_drive z
  keys "$chooser" Tab Tab End Home Return
  wait_for "OK did not hide the chooser" hidden '^Select Transit file$' || { stuck; return; }
  keys "$main" alt+u
  wait_for "the chooser on drive Z: did not give the start folder's 08232000.txt" \
    holds "$drive_c/Dorvane/lastupd.txt" $'08232000.txt\r' || :
  holds "$drive_c/Dorvane/Datafile/ZB.txt" "$(record 08/20/2000; record 08/22/2000; record 08/23/2000)" ||
    fail "ZB.txt holds $(od -c "$drive_c/Dorvane/Datafile/ZB.txt")"
}

smoke_close() {
  echo "   Alt+C ends the program"
  keys "$main" alt+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Alt+C did not end the program within 10 s"
    stuck
    return
  fi
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "the program ended with status $status"
}

for scenario in start typed_path help drive_error chooser_on_c chooser_on_z close; do
  "smoke_$scenario"
  [ -z "$stuck" ] || break
done
end_checks

echo "-- the installed varnick-merge.exe, as the README's scheduled merge runs it"
transit_row ZB 105-16 106-01 104-8 105-31 '' 1520 30211 >"$drive_c/quotes/08242000.txt"
status=0
bounded 120 wine 'C:\Program Files\Varnick\varnick-merge.exe' --wait 60 --catch-up 'C:\quotes' \
  >"$work/merge.out" 2>"$work/merge.err" || status=$?
[ "$status" = 0 ] && [ "$(tr -d '\r' <"$work/merge.out")" = "Update completed" ] ||
  fail "varnick-merge.exe --wait 60 --catch-up C:\\quotes: status $status, $(cat "$work/merge.out" "$work/merge.err")"
holds "$drive_c/Dorvane/Datafile/ZB.txt" \
  "$(record 08/20/2000; record 08/22/2000; record 08/23/2000; record 08/24/2000)" ||
  fail "varnick-merge.exe did not merge 08242000.txt: ZB.txt holds $(od -c "$drive_c/Dorvane/Datafile/ZB.txt")"
# What the rest must leave as it is, to the byte.
cp -a "$drive_c/Dorvane" "$work/dorvane"

echo "-- installing it again repairs it"
mapfile -t lnks < <(shortcuts)
rm -f "$installed/varnick-merge.exe" "${lnks[@]}"
status=0
msiexec /i "$(windows_path "$msi")" || status=$?
[ "$status" = 0 ] || fail "msiexec /i of the installed version ended with status $status"
check_installed "$version"

echo "-- a rebuild of the same version replaces it"
msi="$(scripts/package-windows | tail -n 1)"
status=0
msiexec /i "$(windows_path "$msi")" || status=$?
[ "$status" = 0 ] || fail "msiexec /i of a rebuild ended with status $status"
check_installed "$version"

next="${version%.*}.$((${version##*.} + 1))"
echo "-- a later version ($next) replaces it"
msi_next="$(scripts/package-windows "$next" | tail -n 1)"
status=0
msiexec /i "$(windows_path "$msi_next")" || status=$?
[ "$status" = 0 ] || fail "msiexec /i of $next ended with status $status"
check_installed "$next"

echo "-- msiexec /x removes it"
status=0
msiexec /x "$(windows_path "$msi_next")" || status=$?
[ "$status" = 0 ] || fail "msiexec /x ended with status $status"
[ ! -e "$installed" ] || fail "Program Files\\Varnick is left, with '$(installed_files)'"
[ -z "$(shortcuts)" ] || fail "the Start menu shortcut is left"
entries="$(registered "$uninstall_key" DisplayName DisplayVersion)" || fail "reg query failed"
[ -z "$entries" ] || fail "Programs and Features still lists Varnick $entries"
diff -r "$work/dorvane" "$drive_c/Dorvane" >&2 || fail "C:\\Dorvane is not as it was"
end_checks
echo "Window program under Wine: all checks passed ($((SECONDS - started)) s)"
