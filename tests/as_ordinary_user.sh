#!/bin/sh
# as_ordinary_user.sh PROGRAM [ARGS...]: runs a test program as an ordinary
# user, for the tests of file modes (read-only files, folders that may not be
# entered or listed). Root reads, writes and enters whatever the modes say:
# as root those tests would pass without testing anything, so they fail when
# they find themselves run as root.
#
# Run by root (CI runs every test as root), the program runs as the
# throwaway system user varnick-tests, made when missing, in a temporary
# folder of its own that is also its TMPDIR and HOME; run by anyone else,
# as it is.
set -eu

if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi

user=varnick-tests
# Two tests may start at once, and two useradd at once can lose one's
# entry: the user is made under a lock.
lock="${TMPDIR:-/tmp}/varnick-tests-user.lock"
flock "$lock" sh -c "id -u $user >/dev/null 2>&1 ||
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin $user" ||
  { echo "as_ordinary_user.sh: cannot make the user $user" >&2; exit 1; }
uid="$(id -u "$user")"
gid="$(id -g "$user")"
as_user() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }

# open_the_way FOLDER: the user must reach FOLDER; a folder on the way that
# others may not enter (a build under /root, say) is opened to them for
# entering only.
open_the_way() {
  rest="${1#/}"
  folder=
  while [ -n "$rest" ]; do
    folder="$folder/${rest%%/*}"
    case "$rest" in */*) rest="${rest#*/}" ;; *) rest= ;; esac
    if ! as_user test -x "$folder"; then
      echo "as_ordinary_user.sh: letting others enter $folder, for $user" >&2
      chmod o+x "$folder"
    fi
  done
}

program="$(realpath "$1")"
open_the_way "$(dirname "$program")"
if ! as_user test -x "$program"; then
  echo "as_ordinary_user.sh: $user may not run $program" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chown "$uid:$gid" "$work"
open_the_way "$work"
cd "$work"
shift
status=0
TMPDIR="$work" HOME="$work" as_user "$program" "$@" || status=$?
exit "$status"
