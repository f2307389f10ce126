#!/usr/bin/env bash
# Follows the README's two walk-throughs, "Your first day" and "A day with
# Varnick", step by step in a real X server, as a new user would on a plain
# Debian desktop: an ordinary user (run as root, as in CI, the programs run
# as an unprivileged user made for the stage), only the DejaVu fonts, a text
# editor set up as the desktop's default for plain text (a stand-in that
# writes the symbols), Chromium installed and the default for everything
# else, no application for RTF: Help shows its own text, and no browser
# starts. Each step is checked by what it leaves on disk; the screens are
# kept in build/readme-walkthrough/ to look at.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
source "$(dirname "$0")/../lib/x11.sh"
cd "$VARNICK_ROOT"
ensure_packages xvfb xauth xdotool imagemagick fonts-dejavu-core chromium

binary="$VARNICK_ROOT/build/debug/app/varnick"
require_built "$binary"
end_checks
shots="$VARNICK_ROOT/build/readme-walkthrough"
rm -rf "$shots"
work="$(mktemp -d)"
home="$work/home"
mkdir -p "$home"
pid=
trap 'clean_up_window_stage "$pid" "$work"' EXIT

# The user the windows run as: this one, or when this is root an
# unprivileged one, made once (a system user without a home of its own; the
# stage gives it one in $work).
walker=
as_walker=()
if [ "$(id -u)" -eq 0 ]; then
  walker=varnick-walkthrough
  id -u "$walker" >/dev/null 2>&1 || useradd --system --user-group --no-create-home --shell /usr/sbin/nologin "$walker"
  as_walker=(setpriv --reuid="$(id -u "$walker")" --regid="$(id -g "$walker")" --clear-groups --)
fi

# Only DejaVu, with the system's usual font rules (aliases, defaults).
cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$work/fontconfig</cachedir>
</fontconfig>
EOF

# The stand-in text editor: adds the symbol named in $home/next-symbol to the
# file it is given, as a user would type it and save.
mkdir -p "$home/.local/share/applications" "$home/.config" "$work/bin"
cat >"$work/bin/editor" <<'EOF'
#!/bin/sh
printf '%s\n' "$1" >>"$HOME/editor-calls"
printf '%s\n' "$(cat "$HOME/next-symbol")" >>"$1"
EOF
chmod +x "$work/bin/editor"
cat >"$home/.local/share/applications/stand-in-editor.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Stand-in editor
Exec=$work/bin/editor %f
MimeType=text/plain;
EOF
# Chromium, the default for every kind of file but plain text, RTF included.
cp /usr/share/applications/chromium.desktop "$home/.local/share/applications/"
{
  printf '[Default Applications]\ntext/plain=stand-in-editor.desktop\n'
  for type in text/html application/xhtml+xml x-scheme-handler/http x-scheme-handler/https application/rtf text/rtf \
    application/octet-stream application/pdf; do
    printf '%s=chromium.desktop\n' "$type"
  done
} >"$home/.config/mimeapps.list"
mkdir -m 700 "$work/runtime"
[ -z "$walker" ] || chown -R "$walker:" "$work"

start_varnick() {
  (cd "$home" && exec "${as_walker[@]}" env -u QT_QPA_PLATFORM HOME="$home" USER="${walker:-$(id -un)}" \
    LOGNAME="${walker:-$(id -un)}" XDG_RUNTIME_DIR="$work/runtime" FONTCONFIG_FILE="$work/fonts.conf" \
    XDG_DATA_DIRS="$work/none" "$binary") &
  pid=$!
  wait_for "no window titled Varnick appeared" visible '^Varnick$' || end_checks
  main="$(visible '^Varnick$' | head -n1)"
}

close_varnick() {
  keys "$main" alt+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "Alt+C did not end the program"; end_checks; }
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# edit_symbols SYMBOL: Edit Symbol File, where the editor adds SYMBOL.
edit_symbols() {
  printf '%s' "$1" >"$home/next-symbol"
  keys "$main" alt+e
  wait_for "Edit Symbol File did not open the symbol file in the editor" \
    grep -qx "$1" "$home/Dorvane/DVSYMBOL.TXT" || end_checks
}

# pick_in_chooser FILE: Select, open the folder quotes (Enter), click FILE
# (the only file there), OK.
pick_in_chooser() {
  click "$main" 320 146
  wait_for "the chooser did not open" visible '^Select Transit file$' || end_checks
  local chooser
  chooser="$(visible '^Select Transit file$' | head -n1)"
  # File name box, Cancel, OK, drive list, folder list: type to find quotes.
  keys "$chooser" Tab Tab Tab Tab q Return
  sleep 0.5
  # The first entry of the file list (form place 120,720 twips).
  click "$chooser" 40 57
  shot "$shots/$1-chooser.png" "$chooser"
  click "$chooser" 240 272
  wait_for "OK did not hide the chooser" hidden '^Select Transit file$' || end_checks
}

update() {
  keys "$main" alt+u
}

# Help: with no application for RTF, the window's own text, in a window of
# its own that Escape closes; the browser is not started (it would show an
# empty page and put the document among the downloads).
help_shows_its_own_text() {
  keys "$main" alt+h
  wait_for "Help showed no window of its own" visible '^Help$' || end_checks
  local viewer
  viewer="$(visible '^Help$' | head -n1)"
  sleep 2  # time for a browser to show up, had one been started
  shot "$shots/first-day-help.png" "$viewer"
  [ ! -e "$home/.config/chromium" ] || fail "Help started Chromium"
  [ -z "$(ls -A "$home/Downloads" 2>/dev/null)" ] || fail "Help put a file into ~/Downloads: $(ls -A "$home/Downloads")"
  keys "$viewer" Escape
  wait_for "Escape did not close the help" hidden '^Help$' || true
}

record() { printf '%s/%s/%s,105.5,106.0312,104.25,105.9688,1520,30211\r\n' "${1:0:2}" "${1:2:2}" "${1:4:4}"; }

first_day() {
  start_varnick
  for file in Datafile Ahelpfil.rtf Aboutfil.rtf DVSYMBOL.TXT; do
    wait_for "Dorvane/$file was not provisioned" test -e "$home/Dorvane/$file" || end_checks
  done
  shot "$shots/first-day-start.png" "$main"
  [ -z "$walker" ] || [ "$(stat -c %U "$home/Dorvane")" = "$walker" ] || fail "Dorvane was not made by $walker"
  help_shows_its_own_text
  edit_symbols ZB
  "${as_walker[@]}" mkdir -p "$home/quotes" && "${as_walker[@]}" cp docs/example/08212000.txt "$home/quotes/"
  pick_in_chooser 08212000
  update
  wait_for "Update did not merge 08212000.txt" test -s "$home/Dorvane/Datafile/ZB.txt" || end_checks
  shot "$shots/first-day-merged.png" "$main"
  cmp -s <(record 08212000) "$home/Dorvane/Datafile/ZB.txt" ||
    fail "ZB.txt is not the README's line: $(od -c "$home/Dorvane/Datafile/ZB.txt" | head -3)"
  close_varnick
}

a_day() {
  local today
  today="$(date +%m%d%Y)"
  "${as_walker[@]}" rm "$home/quotes/08212000.txt"
  "${as_walker[@]}" cp docs/example/08212000.txt "$home/quotes/$today.txt"
  start_varnick
  shot "$shots/day-start.png" "$main"
  pick_in_chooser "$today"
  update
  local expected
  expected="$(record 08212000; record "$today")"
  wait_for "Update did not merge $today.txt" \
    bash -c '[ "$(cat "$1")" = "$2" ]' _ "$home/Dorvane/Datafile/ZB.txt" "$expected" || end_checks
  grep -q "^$today.txt" "$home/Dorvane/lastupd.txt" || fail "lastupd.txt does not name $today.txt"
  # Update again for that day asks first; No leaves everything as it was.
  update
  wait_for "Update again did not ask" bash -c '[ "$(xdotool search --onlyvisible --name "^Varnick\$" | wc -l)" -ge 2 ]' ||
    end_checks
  local question
  question="$(visible '^Varnick$' | grep -vx "$main" | head -n1)"
  shot "$shots/day-again.png" "$question"
  keys "$question" Return
  wait_for "the question did not close" bash -c '[ "$(xdotool search --onlyvisible --name "^Varnick\$" | wc -l)" -eq 1 ]' ||
    end_checks
  sleep 1
  [ "$(cat "$home/Dorvane/Datafile/ZB.txt")" = "$expected" ] || fail "No at the question changed ZB.txt"
  edit_symbols CL
  close_varnick
}

start_xvfb "$work"
first_day
a_day
end_checks
echo "readme-walkthrough: ok (screens in $shots)"
