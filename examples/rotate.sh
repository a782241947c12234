#!/usr/bin/env bash
# Builds kestrn and kcommand, copies the example board to a scratch folder and
# rotates its login screen four times, showing the installed screen after each run.
# The scratch folder is removed at the end; with --keep it stays to be looked at.
#   examples/rotate.sh [--keep]
set -euo pipefail
keep=no
case ${1:-} in
  --keep) keep=yes ;;
  "") ;;
  *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset default >/dev/null
cmake --build --preset default --target kestrn kcommand >/dev/null
scratch=$(mktemp -d)
if [[ $keep == no ]]; then trap 'rm -rf "$scratch"' EXIT; fi
cp -R "$top/examples/board/." "$scratch"
cd "$scratch"
export COMSPEC="$top/build/kcommand"
echo "Working in $scratch"
for run in 1 2 3 4; do
  echo
  echo "--- run $run: $top/build/kestrn KESTRN.CFG"
  status=0
  "$top/build/kestrn" KESTRN.CFG || status=$?
  echo "--- exit code $status; installed now: $(cd LOGIN && echo *); next set: $(sed -n 3p KESTRN.CFG | tr -d '\r')"
  cat LOGIN/WELCOME.ANS
done
echo
if [[ $keep == yes ]]; then echo "The board stays in $scratch"; else echo "Removed $scratch"; fi
