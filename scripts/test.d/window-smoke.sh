#!/usr/bin/env bash
# Starts the built window program in a real X server (Xvfb) with a fresh
# home folder: its window "Varnick" must appear, the data folder must be
# provisioned, the Select button must open the chooser beside it, Esc must
# hide it, and the Close button (Alt+C) must end the program with status 0
# even while the chooser is shown.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"
ensure_packages xvfb xauth xdotool

binary="$VARNICK_ROOT/build/debug/app/varnick"
require_built "$binary"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

xvfb-run -a -s "-screen 0 1024x768x24" env -u QT_QPA_PLATFORM HOME="$home" BINARY="$binary" VARNICK_ROOT="$VARNICK_ROOT" bash -euo pipefail -c '
  source "$VARNICK_ROOT/scripts/lib/common.sh"
  # A failure ends the checks; the program must not outlive them.
  pid=
  trap '"'"'[ -z "$pid" ] || kill "$pid" 2>/dev/null || true'"'"' EXIT
  # wait_for WHAT COMMAND...: retries COMMAND for up to 20 seconds.
  wait_for() {
    local what="$1"; shift
    for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "$what"
    end_checks
  }
  visible() { xdotool search --onlyvisible --name "$1"; }
  hidden() { ! visible "$1"; }

  cd "$HOME"
  "$BINARY" & pid=$!
  wait_for "no window titled Varnick appeared" visible "^Varnick\$"
  main="$(visible "^Varnick\$" | head -n1)"
  # The window shows itself first and provisions the data folder after.
  for file in Datafile Ahelpfil.rtf Aboutfil.rtf DVSYMBOL.TXT; do
    wait_for "Dorvane/$file was not provisioned" test -e "$HOME/Dorvane/$file"
  done
  [ ! -e "$HOME/Dorvane/lastupd.txt" ] || fail "a last-update file was created"

  # The Select button sits at 304,136 (pixels at 96 DPI) in the window.
  xdotool mousemove --window "$main" 320 146 click 1
  wait_for "the chooser did not open" visible "^Select Transit file\$"
  kill -0 "$pid" || { fail "the program ended"; end_checks; }
  chooser="$(visible "^Select Transit file\$" | head -n1)"
  xdotool windowfocus --sync "$chooser" key Escape
  wait_for "Esc did not hide the chooser" hidden "^Select Transit file\$"

  # With the chooser open again, the main window still takes the keyboard:
  # its Close button ends the program, the chooser with it.
  xdotool mousemove --window "$main" 320 146 click 1
  wait_for "the chooser did not open again" visible "^Select Transit file\$"
  xdotool windowfocus --sync "$main" key alt+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "Alt+C did not end the program"
    end_checks
  fi
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  end_checks
'
echo "window-smoke: ok"
