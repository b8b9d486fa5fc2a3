#!/bin/bash
# The CI's choice of where its account builds: a folder counts only when the account reaches it
# by its absolute path and may write there. Folders the account cannot reach are made with
# permission bits, which root ignores, so it runs as a normal account.
set -u
. "$1"
if [ "$(id -u)" -eq 0 ]; then
  echo "as root every folder is reachable: nothing to show"
  exit 77
fi
tmp=$(mktemp -d)
trap 'chmod -R u+rwx "$tmp"; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/open/clone" "$tmp/shut/clone" "$tmp/readonly/clone"
chmod 555 "$tmp/readonly/clone"
failures=0

# NAME DIR LOCK EXPECTED(yes|no): judged from inside DIR (when it can be entered), as .ci/run is,
# after LOCK (a folder above it, or -) was shut to the account.
while read -r name dir lock expected; do
  got=$(
    cd "$dir" 2>/dev/null || cd "$tmp"
    [ "$lock" = - ] || chmod 0 "$lock"
    if can_work_in "$dir"; then echo yes; else echo no; fi
    [ "$lock" = - ] || chmod 700 "$lock"
  )
  if [ "$got" != "$expected" ]; then
    echo "FAIL $name: $dir: expected $expected, got $got"
    failures=$((failures + 1))
  fi
done <<CASES
open $tmp/open/clone - yes
parent-shut $tmp/shut/clone $tmp/shut no
read-only $tmp/readonly/clone - no
missing $tmp/open/none - no
CASES

# The runner is used: one that refuses to run anything makes every folder unusable.
refuse() { return 1; }
if can_work_in "$tmp/open/clone" refuse; then
  echo "FAIL runner: the check did not run through the runner"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
