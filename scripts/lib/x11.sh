# A virtual X server (Xvfb) for the window stages, and finding and driving
# the windows shown in it with xdotool. Every wait and every xdotool call is
# bounded: a window that never shows fails its check after a fixed time.
# shellcheck shell=bash

xvfb_pid=

# start_xvfb FOLDER: starts Xvfb (1024x768, 24-bit colour, no TCP) on a free
# display, which it writes into FOLDER/display, and makes it DISPLAY; ends
# the stage when it does not start within 10 seconds.
start_xvfb() {
  local display_file="$1/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  [ -s "$display_file" ] || { fail "Xvfb did not start within 10 s"; end_checks; }
  export DISPLAY=":$(cat "$display_file")"
}

# stop_xvfb: ends the X server start_xvfb started, for a stage's cleanup.
stop_xvfb() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}

# clean_up_window_stage PID FOLDER: a window stage's EXIT trap: ends the
# program PID it started (none when empty), the X server, and removes its
# work FOLDER. Set it with single quotes, so that PID is taken at the exit:
#   trap 'clean_up_window_stage "$pid" "$work"' EXIT
clean_up_window_stage() {
  [ -z "$1" ] || kill "$1" 2>/dev/null || true
  stop_xvfb
  rm -rf "$2"
}

# until_ok COMMAND...: retries COMMAND for up to 20 seconds; returns 1 when
# it never succeeds. wait_for WHAT COMMAND...: the same, failing with WHAT.
until_ok() {
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}
wait_for() {
  local what="$1"; shift
  until_ok "$@" && return 0
  fail "$what"
  return 1
}

x() { bounded 10 xdotool "$@"; }
# The windows titled TITLE (an anchored pattern) that are shown.
visible() { x search --onlyvisible --name "$1"; }
hidden() { ! visible "$1"; }
# keys WINDOW KEY...: gives WINDOW the keyboard focus and presses the keys.
keys() {
  local window="$1"; shift
  x windowfocus "$window" && sleep 0.3 && x key --delay 100 "$@"
}
# click WINDOW X Y: clicks at X,Y in WINDOW.
click() { x mousemove --window "$1" "$2" "$3" click 1; }

# shot PNG WINDOW: the screen's picture of WINDOW, frame included, into PNG.
shot() {
  local geometry x_ y_ width height
  geometry="$(x getwindowgeometry --shell "$2")" || { fail "no geometry for the screenshot $1"; return 0; }
  x_="$(sed -n 's/^X=//p' <<<"$geometry")"
  y_="$(sed -n 's/^Y=//p' <<<"$geometry")"
  width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
  height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
  mkdir -p "$(dirname "$1")"
  bounded 30 import -window root -crop "${width}x${height}+${x_}+${y_}" +repage "$1" ||
    fail "the screenshot $1 was not taken"
}
