# Shared by the scripts: where the project is, installing what is missing, and
# reporting failed checks.
# shellcheck shell=bash

VARNICK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
JOBS="${JOBS:-2}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# ensure_packages PKG...: installs the Debian packages that are not installed
# yet; refreshes the package lists only when something is missing, and once
# for this script and the ones it starts.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ -z "${VARNICK_APT_LISTS_FRESH:-}" ]; then
    as_root apt-get update -qq
    export VARNICK_APT_LISTS_FRESH=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The fonts the windows were laid out for (Liberation Sans stands in for MS
# Sans Serif), and Debian's default, in which the window tests check them too.
FONT_PACKAGES=(fonts-liberation fonts-dejavu-core)

BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libxxhash-dev unrtf)

# configure_and_build DIR [cmake args...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$VARNICK_ROOT" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

# Failed checks. fail MESSAGE says on standard error which check failed and
# counts it, so that a stage can go on and report every failed check;
# end_checks then ends the stage with status 1 when any failed. Where the
# checks that follow cannot run after a failure, end_checks follows at once.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
end_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
}

# bounded SECONDS COMMAND...: runs COMMAND, ended (status 124) when it takes
# longer than SECONDS, so that a program that hangs (under Wine, say) fails
# its stage instead of holding it.
bounded() {
  local seconds="$1"; shift
  timeout -k 5 "$seconds" "$@"
}

# require_built FILE...: ends the stage, naming what is missing, unless
# every FILE has been built (the debug build of scripts/test, for the stages).
require_built() {
  local file
  for file in "$@"; do
    [ -x "$file" ] || fail "$file is not built; scripts/test builds it"
  done
  end_checks
}
