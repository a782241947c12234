#!/usr/bin/env bash
# Runs through two mounts of one directory, one per node, as a board on a share
# that two machines mount: the run that waited reads what the run before it put
# in place through the other mount; two nodes with two runs each, fifty rounds,
# rotate in exact sequence; a change made on the server's side is seen by the
# next listing through a mount.
#   tests/posix/share_runs_test.sh KESTRN KCOMMAND
# Exit 77 (skipped) where bindfs or FUSE is missing or the mounts cannot be made.
set -uo pipefail
kestrn=$(realpath "$1")
kcommand=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/share_mounts.sh"

root=$(mktemp -d "${TMPDIR:-/tmp}/kestrion-share-XXXXXX")
trap 'share_unmount; rm -rf "$root"' EXIT
share_mount "$root" || exit 77
trap 'share_unmount; rm -rf "$root"' EXIT
server=$root/server
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The whole of a completed run's console.
completed() {
  printf 'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'
  printf 'Now moving screen.\r\nNow updating .CFG file.\r\n'
  printf 'Kestrion completed.  You are using screen #%s\r\n' "$1"
}

config() {
  printf 'C:\\NOW\r\nC:\\SETS\\\r\n%s\r\n' "$1"
}

# A board of sets 1 to COUNT, one file each, on the server, naming set NUMBER.
lay_board() {
  rm -rf "${server:?}"/* "$server"/.kestrn-* 2>/dev/null
  mkdir -p "$server/SETS"
  local i
  for i in $(seq 1 "$1"); do printf 'set %s' "$i" > "$server/SETS/$i.ANS"; done
  config "$2" > "$server/KESTRN.CFG"
}

# kestrn on a node (a or b), in the board's directory there.
run_on() {
  local node=$1
  shift
  (cd "$root/$node" && KESTRION_DRIVE_C="$root/$node" COMSPEC=${COMSPEC_HERE:-$kcommand} \
    "$kestrn" KESTRN.CFG "$@")
}

# The file's whole bytes against what the command prints.
expect_bytes() {  # what, file, command...
  local what=$1 file=$2
  shift 2
  if ! cmp -s <("$@") "$file"; then
    fail "$what: $(od -c "$file" | head -6)"
  fi
}

# ---- A run that waited reads what the run before it put in place ----
# Node A holds the lock as a run does, puts a new configuration in place by
# rename and lets go, while a run on node B (through the other mount) or on
# node A itself (through the same mount) waits. The waiting run holds the
# configuration open nowhere, so the mount has no open file to rename aside
# first (.fuse_hidden*, with no file under the name for a moment).
while IFS='|' read -r what node; do
  lay_board 9 3
  run_on a > /dev/null || fail "$what: the first run on node A"
  # Node B looks at the board, so that what it keeps of it is old by the end.
  run_on b > /dev/null || fail "$what: the first run on node B"
  [ -f "$server/.kestrn-KESTRN.CFG.lock" ] || fail "$what: no lock file beside the configuration"
  exec 8<> "$root/a/.kestrn-KESTRN.CFG.lock"
  flock -x 8
  run_on "$node" > "$root/waited.out" 2> "$root/waited.err" 8>&- &
  waiting=$!
  sleep 0.5
  config 5 > "$root/a/.new.cfg"
  mv "$root/a/.new.cfg" "$root/a/KESTRN.CFG"
  hidden=$(cd "$server" && ls -A | grep -c '^\.fuse_hidden')
  [ "$hidden" -eq 0 ] || fail "$what: the old configuration was held open while the run waited ($hidden hidden)"
  flock -u 8
  exec 8>&-
  wait "$waiting" || fail "$what: the run that waited ended with $?: $(cat "$root/waited.err")"
  expect_bytes "$what: the run that waited" "$root/waited.out" completed 5
  expect_bytes "$what: the configuration after it" "$server/KESTRN.CFG" config 6
  expect_bytes "$what: the screen it installed" "$server/NOW.ANS" printf %s "set 5"
done <<CASES
through the other mount|b
through the same mount|a
CASES

# ---- Two nodes, two runs on each at once, fifty rounds ----
# More sets than runs: each completed run installs the next number, each once.
lay_board 250 1
: > "$root/installed"
: > "$root/codes"
one_run() {
  run_on "$1" 2>> "$root/errors" | sed -n 's/^Kestrion completed\.  You are using screen #\([0-9]*\)\r$/\1/p' >> "$root/installed"
  echo "${PIPESTATUS[0]}" >> "$root/codes"
}
: > "$root/errors"
started=$(date +%s)
for round in $(seq 1 50); do
  one_run a & one_run b & one_run a & one_run b &
  wait
done
took=$(( $(date +%s) - started ))
codes=$(sort "$root/codes" | uniq -c | sed 's/^ *//' | tr '\n' ' ')
[ "$codes" = "200 0 " ] || fail "exit codes of 200 runs: $codes; $(sort "$root/errors" | uniq -c | head -5)"
if ! cmp -s <(sort -n "$root/installed") <(seq 1 200); then
  fail "the sets installed are not 1 to 200, each once: $(sort -n "$root/installed" | uniq -c | awk '$1 != 1' | head -5 | tr '\n' ' ')"
fi
expect_bytes "the configuration after 200 runs" "$server/KESTRN.CFG" config 201
expect_bytes "the screen after 200 runs" "$server/NOW.ANS" printf %s "set 200"
echo "200 runs from two nodes in ${took} s"

# ---- A change on the server's side is seen by the next listing ----
# The interpreter makes the change on the server during the copy; the run then
# looks for the next set through the mount.
cat > "$root/changing.sh" <<SCRIPT
#!/bin/sh
eval "\$CHANGE"
exec "$kcommand" "\$@"
SCRIPT
chmod 755 "$root/changing.sh"
while IFS='|' read -r what sets change next; do
  lay_board "$sets" 1
  run_on a > /dev/null  # the names of the first run are kept by nobody
  config 1 > "$server/KESTRN.CFG"
  CHANGE=$change COMSPEC_HERE=$root/changing.sh run_on a > "$root/changed.out" 2> "$root/changed.err" ||
    fail "$what: exit $?: $(cat "$root/changed.err")"
  expect_bytes "$what: the console" "$root/changed.out" completed 1
  expect_bytes "$what: the configuration" "$server/KESTRN.CFG" config "$next"
done <<CASES
a set made on the server|1|printf two > $server/SETS/2.ANS|2
a set removed on the server|2|rm $server/SETS/2.ANS|1
CASES

[ "$failures" -eq 0 ] || exit 1
echo "all cases passed"
