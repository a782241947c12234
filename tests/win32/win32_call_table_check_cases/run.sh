#!/bin/sh
# The check's own cases: it lists exactly the calls in calls.cpp that bypass
# the table of Windows calls, and fails.
#   run.sh CHECK TABLE_HEADER
set -u
cd "$(dirname "$0")" || exit 1
output=$(sh "$1" "$2" . 2>&1)
status=$?
expected=$(sed "s|(TABLE)|($2)|" expected.txt)
if [ "$status" != 1 ] || [ "$output" != "$expected" ]; then
  echo "exit status $status (1 wanted); the check said:"
  echo "$output"
  echo "and should have said:"
  echo "$expected"
  exit 1
fi
