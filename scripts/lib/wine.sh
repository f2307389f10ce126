# The Windows stages' throwaway Wine prefix, and this machine's paths as
# Windows programs under Wine name them.
# shellcheck shell=bash

# use_wine_prefix FOLDER: Wine keeps its prefix in FOLDER/prefix, for every
# Wine program run after this. Wine's .NET and HTML engines, which it would
# offer to download, are off.
use_wine_prefix() {
  export WINEPREFIX="$1/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine stores Windows names in the locale's character set: UTF-8 holds them all.
  export LC_ALL=C.UTF-8
}

# init_wine_prefix: makes the prefix and waits for the programs that starts
# to end; ends the stage when either does not happen in time.
init_wine_prefix() {
  bounded 300 wineboot --init >/dev/null 2>&1 || fail "wineboot did not prepare the prefix (status $?)"
  bounded 120 wineserver -w || fail "the prefix's programs did not end (status $?)"
  end_checks
}

# stop_wine: ends whatever still runs in the prefix, for a stage's cleanup.
stop_wine() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
}

# windows_path PATH: the absolute PATH as Wine shows it: drive Z: is the root
# of this machine.
windows_path() {
  local p="Z:$1"
  printf '%s' "${p//\//\\}"
}
