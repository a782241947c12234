#!/usr/bin/env bash
# Installs the package with dpkg -i, runs what it installed, removes it with
# dpkg -r and checks that nothing of it is left: every file and every directory
# it brought is gone again. Needs root and a machine without kestrion installed;
# CI runs it.
#   dpkg_round_trip.sh PACKAGE.deb
set -euo pipefail
deb=$1
fail() {
  echo "FAIL: $*"
  exit 1
}
[[ $EUID == 0 ]] || fail "dpkg -i needs root"
if dpkg-query -W -f='${db:Status-Status}' kestrion 2>/dev/null | grep -qx installed; then
  fail "kestrion is installed already; remove it first"
fi
# What the package holds, and which of its directories exist without it.
paths=$(dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | sed 's|/$||' | grep -v '^$')
before=$(while read -r path; do if [[ -e $path ]]; then echo "$path"; fi; done <<<"$paths")

dpkg -i "$deb" >/dev/null
[[ $(kestrn --version) == $'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r' ]] ||
  fail "the installed kestrn says: $(kestrn --version)"
[[ $(command -v kestrn) == /usr/bin/kestrn && $(command -v kcommand) == /usr/bin/kcommand ]] ||
  fail "kestrn is $(command -v kestrn), kcommand $(command -v kcommand)"
dpkg -r kestrion >/dev/null

status=$(dpkg-query -W -f='${db:Status-Status}' kestrion 2>/dev/null || true)
[[ -z $status || $status == not-installed ]] || fail "after dpkg -r kestrion is $status"
while read -r path; do
  if [[ -e $path || -L $path ]] && ! grep -qxF "$path" <<<"$before"; then
    fail "$path is left after dpkg -r"
  fi
done <<<"$paths"
echo "dpkg -i and dpkg -r of $(basename "$deb") left nothing behind"
