#!/usr/bin/env bash
# The examples do what their comments and README say, with the built programs:
# the BBS event script logs a rotation and a failure with its exit code, and the
# DOSBox board rotates from the host through KESTRION_DRIVE_C.
#   examples_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
. "$source/packaging/example_rotation.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export KESTRN=$build/kestrn COMSPEC=$build/kcommand

# The event script's check before the first timed run: the plan on the
# terminal, the board as it was and no log.
cp -R "$source/examples/board" "$scratch/board"
status=0
BOARD=$scratch/board "$source/examples/bbs-event.sh" --check >"$scratch/out" 2>"$scratch/err" || status=$?
[[ $status == 0 ]] || fail "the event's check exited with $status: $(cat "$scratch/err")"
board=$scratch/board
# The set's copies come in its directory's own order.
copies=
for name in $(ls -f "$board/SCREENS" | grep '^1\.'); do
  copies+="  copy SCREENS\\$name LOGIN\\WELCOME.${name#1.} > nul"$'\r\n'
done
expect_bytes "$scratch/out" $'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'"Set 1 in SCREENS\\ ($board/SCREENS)"$'\r\n'"Delete LOGIN\\WELCOME.ANS ($board/LOGIN/WELCOME.ANS)"$'\r\n'"Copy by $COMSPEC:"$'\r\n'"$copies"$'Next set 2\r\nChecked: a run would do the above.  Nothing was changed.\r\n'
expect_bytes "$scratch/err" ''
diff -r "$source/examples/board" "$scratch/board" >/dev/null || fail "the event's check changed the board"

# The event script: a rotation, then one that fails, each a line in the log.
status=0
BOARD=$scratch/board "$source/examples/bbs-event.sh" >"$scratch/out" 2>"$scratch/err" || status=$?
[[ $status == 0 ]] || fail "the event exited with $status: $(cat "$scratch/err")"
expect_bytes "$scratch/out" ''
expect_bytes "$scratch/err" ''
expect_bytes "$scratch/board/KESTRN.CFG" $'LOGIN\\WELCOME\r\nSCREENS\\\r\n2\r\n'
printf 'X:\\LOGIN\r\nX:\\SCREENS\r\n2\r\n' >"$scratch/board/KESTRN.CFG"
status=0
BOARD=$scratch/board "$source/examples/bbs-event.sh" >"$scratch/out" 2>"$scratch/err" || status=$?
[[ $status == 1 ]] || fail "the failing event exited with $status"
expect_bytes "$scratch/out" ''
expect_bytes "$scratch/err" "kestrn could not rotate the login screen of $scratch/board (exit code 1): see $scratch/board/kestrn.log"$'\n'
log=$(sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} //' "$scratch/board/kestrn.log")
[[ $log == "Now moving screen.
Now updating .CFG file.
Kestrion completed.  You are using screen #1
exit code 0
 68 has occurred.  Please inform Tobrin so that he
can make corrections to Kestrion.  Process aborted.
  kestrn: listing the screen set: X:\\SCREENS\\2.*: drive X: names no host directory: KESTRION_DRIVE_X is not set (error 68)
exit code 1" ]] || fail "the log holds:"$'\n'"$log"
cmp -s "$scratch/board/LOGIN/WELCOME.ANS" "$source/examples/board/SCREENS/1.ANS" ||
  fail "the failed event changed the installed screen"

# The DOSBox board, rotated from the host three times and back to set 1.
cp -R "$source/examples/dosbox" "$scratch/dosbox"
for set in 1 2 3; do
  status=0
  "$scratch/dosbox/rotate-from-host.sh" >"$scratch/out" 2>"$scratch/err" || status=$?
  [[ $status == 0 ]] || fail "rotate-from-host.sh exited with $status: $(cat "$scratch/err")"
  expect_bytes "$scratch/out" $'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\nNow moving screen.\r\nNow updating .CFG file.\r\nKestrion completed.  You are using screen #'"$set"$'\r\n'
  expect_bytes "$scratch/err" ''
  next=$((set % 3 + 1))
  expect_bytes "$scratch/dosbox/c/KESTRN.CFG" $'C:\\BBS\\LOGIN\r\nC:\\BBS\\SCREENS\\\r\n'"$next"$'\r\n'
  for extension in ANS ASC; do
    cmp -s "$scratch/dosbox/c/BBS/LOGIN.$extension" \
        "$source/examples/dosbox/c/BBS/SCREENS/$set.$extension" ||
      fail "LOGIN.$extension is not set $set's"
  done
done
echo "the event script and the DOSBox board work as described"
