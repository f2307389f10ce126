#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks what
# a user gets from it: the files, the programs running from where they are
# installed, a valid menu entry, a readable manual, and no install step that
# touches anyone's home folder.
set -euo pipefail
source "$(dirname "$0")/../lib/common.sh"
cd "$VARNICK_ROOT"

ensure_packages desktop-file-utils man-db groff-base file xvfb xauth

deb="$(scripts/package | tail -n 1)"
echo "package: $deb"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$tmp/control"

# scripts/package builds the window program too (it installs Qt): a
# package without it fails here rather than being checked for less.
with_window=1
[ -x build/package/app/varnick ] || { fail "the package build made no window program (build/package/app/varnick)"; with_window=0; }

# --- the files
expected=(
  usr/bin/varnick-merge
  usr/share/applications/varnick.desktop
  usr/share/icons/hicolor/scalable/apps/varnick.svg
  usr/share/icons/hicolor/64x64/apps/varnick.png
  usr/share/man/man1/varnick-merge.1.gz
)
[ "$with_window" -eq 1 ] && expected+=(usr/bin/varnick usr/share/man/man1/varnick.1.gz)
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "missing $f"
done
outside="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
file -b "$root/usr/share/icons/hicolor/64x64/apps/varnick.png" | grep -q '^PNG image data, 64 x 64' \
  || fail "the 64x64 icon is not a 64 x 64 PNG"

# --- the installed command-line program
version="$(dpkg-deb -f "$deb" Version)"
printed="$("$root/usr/bin/varnick-merge" --version)" || fail "varnick-merge --version failed"
[ "$printed" = "varnick-merge $version" ] || fail "varnick-merge --version printed '$printed', package is $version"
status=0
out="$("$root/usr/bin/varnick-merge" --root "$tmp/empty" 08202000.txt 2>/dev/null)" || status=$?
if [ "$status" -ne 1 ] || [ "$out" != "Symbol file not found!" ]; then
  fail "varnick-merge without a symbol file: status $status, '$out'"
fi

# --- the menu entry and its icon
desktop="$root/usr/share/applications/varnick.desktop"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=varnick' "$desktop" || fail "desktop entry does not start varnick"
grep -qx 'Icon=varnick' "$desktop" || fail "desktop entry does not use the varnick icon"

# --- the manuals
for man_page in "$root"/usr/share/man/man1/*.gz; do
  warnings="$(zcat "$man_page" | groff -man -Tutf8 -ww -z 2>&1)"
  [ -z "$warnings" ] || fail "$(basename "$man_page"): $warnings"
  man -l "$man_page" >/dev/null || fail "man -l cannot render $(basename "$man_page")"
done

# --- dependencies, worked out from the binaries
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libc6 libstdc++6; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a development package"
if [ "$with_window" -eq 1 ]; then
  for lib in libqt6widgets6 qt6-qpa-plugins; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
  done
  # What opens the documents, Qt's plugin for Wayland desktops, and the
  # fonts the windows were laid out for.
  recommends="$(dpkg-deb -f "$deb" Recommends)"
  echo "Recommends: $recommends"
  for pkg in xdg-utils qt6-wayland fonts-liberation; do
    [[ ", $recommends," == *", $pkg,"* ]] || fail "Recommends lacks $pkg"
  done
fi

# --- nothing written to a home folder at install time
for script in preinst postinst prerm postrm config; do
  [ -e "$tmp/control/$script" ] || continue
  if grep -nE 'HOME|~|/home|/root|/etc/skel' "$tmp/control/$script"; then
    fail "maintainer script $script refers to a home folder"
  fi
done

# --- the installed window program starts on an X server
if [ "$with_window" -eq 1 ]; then
  mkdir -p "$tmp/home"
  status=0
  HOME="$tmp/home" env -u QT_QPA_PLATFORM \
    xvfb-run -a timeout 5 "$root/usr/bin/varnick" >"$tmp/varnick.log" 2>&1 || status=$?
  # 124: still running when timeout ended it, so it started and stayed up.
  [ "$status" -eq 124 ] || { cat "$tmp/varnick.log" >&2; fail "installed varnick did not keep running (status $status)"; }
else
  echo "varnick is not built here: the package holds varnick-merge only"
fi

end_checks
echo "package checks passed"
