#!/bin/sh
# A call-table check's own cases: it lists exactly the calls in the cases'
# calls.cpp that bypass the table, as their expected.txt says, and fails.
#   call_table_check_cases.sh CHECK TABLE_HEADER CASES_DIRECTORY
set -u
cd "$3" || exit 1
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
