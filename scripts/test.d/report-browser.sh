#!/usr/bin/env bash
# The history check's web page in a real browser: varnick-merge --check
# --report writes it for a Dorvane folder whose histories have findings,
# and headless Chromium loads it. The page must load without a console
# message (a blocked load or script is one), hold the table of findings and
# one chart per data file with findings, each with its flagged days marked,
# and show a hostile file name as text. Its "What to do" explains each kind
# found and gives the repair's command lines for this folder, whose name
# holds a quote and a command substitution: copied into a shell they run
# the repair, and nothing else. A day far off a chart's scale leaves the
# other days' bars their height. The page and a screenshot of it are kept
# in build/report-browser/.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"
ensure_packages chromium

binary="$VARNICK_ROOT/build/debug/app/varnick-merge"
require_built "$binary"
kept="$VARNICK_ROOT/build/report-browser"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The folder that stands for drive C:, named to tempt a shell.
root="$work/it's \$(touch pwned) \`touch pwned\`"
mkdir -p "$kept" "$root/Dorvane/Datafile"

# history DAYS [DAY=LINE...]: DAYS records, 20 a month, closes on a wave;
# DAY=LINE puts LINE in place of that day's record ("DAY=" leaves it out,
# "DAY=+" repeats it).
history() {
  local days="$1"; shift
  awk -v days="$days" -v changes="$*" 'BEGIN {
    n = split(changes, list, " ")
    for (i = 1; i <= n; i++) { eq = index(list[i], "="); change[substr(list[i], 1, eq - 1)] = substr(list[i], eq + 1) }
    for (i = 0; i < days; i++) {
      c = 100 + 6 * sin(i / 9) + (i % 7) / 4
      line = sprintf("%02d/%02d/%04d,%.2f,%.2f,%.2f,%.2f,1520,30211", 1 + int(i / 20) % 12, 1 + i % 20,
                     2000 + int(i / 240), c - 0.5, c + 1, c - 1, c)
      if (i in change) {
        if (change[i] == "+") printf "%s\r\n%s\r\n", line, line
        else if (change[i] != "") printf "%s\r\n", change[i]
      } else printf "%s\r\n", line
    }
  }'
}

data="$root/Dorvane/Datafile"
printf 'ZB\r\nCL\r\nED\r\n<b>x\r\nUS\r\n' >"$root/Dorvane/DVSYMBOL.TXT"
# ZB: a day merged twice, a zero close; CL: a thousand days (a line of
# closes), one close ten times too high, a high below its low; <b>x: a
# close above the high, under a name that is markup; ED: nothing wrong.
history 60 30=+ 45=03/06/2000,100,101,99,0,1,1 >"$data/ZB.txt"
history 1000 600=07/01/2002,100,101,99,1000,1,1 800=05/01/2003,100,99,101,100,1,1 >"$data/CL.txt"
history 12 5=01/06/2000,100,101,99,102,1,1 >"$data/<b>x.txt"
history 30 >"$data/ED.txt"
# US: forty days as bars, one close of 1070 among closes near 100.
history 40 20=01/21/2000,100,101,99,1070,1,1 >"$data/US.txt"
last="$(tail -n1 "$data/CL.txt" | cut -c1-10 | tr -d /)"
printf '%s.txt\r\n' "$last" >"$root/Dorvane/lastupd.txt"

page="$kept/check.html"
rm -f "$page" "$kept/check.png"
status=0
"$binary" --root "$root" --check --report "$page" >"$work/findings.txt" 2>"$work/check.err" || status=$?
[ "$status" -eq 4 ] || fail "varnick-merge --check --report ended with $status, not 4 (errors found): $(cat "$work/check.err")"
[ -s "$page" ] || { fail "no page was written"; end_checks; }
findings="$(wc -l <"$work/findings.txt")"

# Loads the page: the DOM after loading on standard output, the browser's
# log (console messages among it) in $work/browser.log.
browse() {
  bounded 120 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
    --enable-logging=stderr --v=0 --window-size=1100,1600 "$@" "file://$page" 2>>"$work/browser.log"
}
browse --dump-dom >"$work/dom.html" || fail "Chromium could not load the page"
(cd "$work" && browse --screenshot="$kept/check.png" >/dev/null) || fail "Chromium took no screenshot"

if grep -a 'CONSOLE' "$work/browser.log" >"$work/console.txt"; then
  fail "the page logged to the console (a blocked load, a script):"
  cat "$work/console.txt" >&2
fi
count() { grep -o -- "$1" "$work/dom.html" | wc -l; }
[ "$(count '<table>')" -eq 1 ] || fail "the page holds no table of findings"
rows="$(count '<tr class="\(error\|warning\|note\)">')"
[ "$rows" -eq "$findings" ] || fail "$rows rows in the table for $findings findings"
[ "$(count '<svg')" -eq 4 ] || fail "$(count '<svg') charts, not 4 (ZB, CL, <b>x, US)"
# ZB: the repeat and the zero close; CL: the jump and high below low; <b>x: its close; US: its close.
[ "$(count '<g class="mark"')" -eq 6 ] || fail "$(count '<g class="mark"') flagged days marked, not 6"
[ "$(count '<polyline class="close"')" -eq 1 ] || fail "CL's thousand days are not a line of closes"
[ "$(count '<path class="bar"')" -eq 3 ] || fail "ZB, <b>x and US are not drawn as bars"

# US's chart: its scale follows the bulk of its days, the close of 1070 is
# a mark at the edge with its value, and every day's bar (a high-low range
# of 2 or more) stays taller than a few pixels.
us="$(awk '/aria-label="prices of Datafile\/US.txt"/,/<\/svg>/' "$work/dom.html")"
grep -q '<g class="off-scale"[^>]*><title>01/21/2000: 1070, off the scale</title>' <<<"$us" ||
  fail "US's close of 1070 is not marked off the scale"
grep -q '>1070</text>' <<<"$us" || fail "US's mark off the scale is not labelled with its value"
heights="$(grep -o '<path class="bar" d="[^"]*"' <<<"$us" | grep -o 'M[0-9.]* [0-9.]*V[0-9.]*' |
  awk '{ split($2, y, "V"); print y[2] - y[1] }')"
[ "$(wc -l <<<"$heights")" -eq 40 ] || fail "US's chart has $(wc -l <<<"$heights") bars, not 40"
short="$(awk '$1 <= 4' <<<"$heights" | wc -l)"
[ "$short" -eq 0 ] || fail "$short of US's bars are 4 pixels or less: the day off the scale squashed them"

# What to do: each kind found, what it means, whether --repair mends it.
grep -q '<h2>What to do</h2>' "$work/dom.html" || fail "the page has no What to do"
for kind in duplicate-day zero-price jump high-below-low outside-range; do
  grep -q "<dt class=\"[a-z]*\"><code>$kind</code> ([0-9]*)</dt>" "$work/dom.html" || fail "What to do leaves out $kind"
done
grep -q 'the day was merged twice. <strong>--repair mends it.</strong>' "$work/dom.html" ||
  fail "What to do does not say that --repair mends duplicate-day"
# Its command lines, as a reader copies them from the page, run the dry run
# and the repair of this folder, and nothing else.
sed -n 's|^<pre class="command">\(.*\)</pre>$|\1|p' "$work/dom.html" |
  sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&#39;/'/g" -e 's/&amp;/\&/g' >"$work/commands.txt"
[ "$(wc -l <"$work/commands.txt")" -eq 2 ] || fail "$(wc -l <"$work/commands.txt") command lines on the page, not 2"
mkdir -p "$work/bin"
ln -sf "$binary" "$work/bin/varnick-merge"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  status=0
  (cd "$work" && PATH="$work/bin:$PATH" bash -c "$line") >"$work/repair$n.out" 2>&1 || status=$?
  [ "$status" -eq 4 ] || fail "'$line' ended with $status, not 4 (errors left that it does not mend): $(cat "$work/repair$n.out")"
done <"$work/commands.txt"
grep -qs 'would repair 1 of' "$work/repair1.out" || fail "the first command line is no dry run of this folder: $(cat "$work/repair1.out" 2>/dev/null)"
grep -qs 'repaired 1 of' "$work/repair2.out" || fail "the second command line did not repair this folder: $(cat "$work/repair2.out" 2>/dev/null)"
[ -z "$(find "$work" -name pwned)" ] || fail "a command line from the page ran a command of the folder's name"
grep -q '<h2>Datafile/&lt;b&gt;x.txt</h2>' "$work/dom.html" || fail "the name <b>x is not shown as text"
! grep -q '<b>' "$work/dom.html" || fail "the name <b>x became markup"
[ "$(head -c 8 "$kept/check.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the screenshot is no PNG"
end_checks
echo "The page and its screenshot: $page, $kept/check.png"
