#!/usr/bin/env bash
# Starts the built window program in a real X server (Xvfb) with a fresh
# home folder: its window "Varnick" must appear, the data folder must be
# provisioned, the Select button must open the chooser beside it, Esc must
# hide it, and the Close button (Alt+C) must end the program with status 0
# even while the chooser is shown.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/x11.sh"
cd "$VARNICK_ROOT"
ensure_packages xvfb xauth xdotool

binary="$VARNICK_ROOT/build/debug/app/varnick"
require_built "$binary"
work="$(mktemp -d)"
home="$work/home"
mkdir "$home"
# A failure ends the checks; the program must not outlive them.
pid=
trap 'clean_up_window_stage "$pid" "$work"' EXIT

# The Select button sits at 304,136 (pixels at 96 DPI) in the window.
click_select() { click "$main" 320 146; }

smoke() {
  (cd "$home" && exec env -u QT_QPA_PLATFORM HOME="$home" "$binary") &
  pid=$!
  wait_for "no window titled Varnick appeared" visible '^Varnick$' || end_checks
  main="$(visible '^Varnick$' | head -n1)"
  # The window shows itself first and provisions the data folder after.
  for file in Datafile Ahelpfil.rtf Aboutfil.rtf DVSYMBOL.TXT; do
    wait_for "Dorvane/$file was not provisioned" test -e "$home/Dorvane/$file" || end_checks
  done
  [ ! -e "$home/Dorvane/lastupd.txt" ] || fail "a last-update file was created"

  click_select
  wait_for "the chooser did not open" visible '^Select Transit file$' || end_checks
  kill -0 "$pid" || { fail "the program ended"; end_checks; }
  local chooser
  chooser="$(visible '^Select Transit file$' | head -n1)"
  x windowfocus --sync "$chooser" key Escape
  wait_for "Esc did not hide the chooser" hidden '^Select Transit file$' || end_checks

  # With the chooser open again, the main window still takes the keyboard:
  # its Close button ends the program, the chooser with it.
  click_select
  wait_for "the chooser did not open again" visible '^Select Transit file$' || end_checks
  x windowfocus --sync "$main" key alt+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Alt+C did not end the program"
    end_checks
  fi
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

start_xvfb "$work"
smoke
end_checks
echo "window-smoke: ok"
