# Skipped tests: each must be listed, with why, in tests/allowed_skips.txt.
# shellcheck shell=bash

ALLOWED_SKIPS="$VARNICK_ROOT/tests/allowed_skips.txt"

# skipped_tests LOG...: the tests that GoogleTest or Qt Test output (as
# ctest's LastTest.log holds it, say) reports skipped, one a line:
# Suite.Test, Class::function(row).
skipped_tests() {
  sed -E -n \
    -e 's/^\[  SKIPPED \] ([A-Za-z_][A-Za-z0-9_/]*\.[A-Za-z0-9_/]+).*/\1/p' \
    -e 's/^SKIP   : ([A-Za-z_][A-Za-z0-9_]*::[A-Za-z_][A-Za-z0-9_]*\(([^)]*)?\)).*/\1/p' \
    "$@" | sort -u
}

# allowed_skip SYSTEM TEST: whether tests/allowed_skips.txt lists TEST for
# SYSTEM (linux or windows).
allowed_skip() {
  local system="$1" test="$2" where pattern reason
  while IFS='|' read -r where pattern reason; do
    where="$(echo "$where" | xargs)"
    pattern="${pattern#"${pattern%%[![:space:]]*}"}"
    pattern="${pattern%"${pattern##*[![:space:]]}"}"
    [ "$where" = "$system" ] && [ -n "$reason" ] || continue
    # shellcheck disable=SC2053  # the pattern is a glob
    [[ "$test" == $pattern ]] && return 0
  done < <(grep -Ev '^[[:space:]]*(#|$)' "$ALLOWED_SKIPS")
  return 1
}

# check_skips SYSTEM LOG...: fails (see fail in common.sh) each test the
# LOGs report skipped that tests/allowed_skips.txt does not list for SYSTEM;
# names those it lists. A LOG that is missing fails too: no log, no check.
check_skips() {
  local system="$1" test log
  shift
  for log in "$@"; do
    [ -f "$log" ] || fail "no test output in $log to look for skipped tests in"
  done
  while IFS= read -r test; do
    if allowed_skip "$system" "$test"; then
      echo "   skipped, as tests/allowed_skips.txt allows on $system: $test"
    else
      fail "$test was skipped; tests/allowed_skips.txt does not list it for $system"
    fi
  done < <(skipped_tests "$@")
}
