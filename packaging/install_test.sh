#!/usr/bin/env bash
# cmake --install puts exactly the stripped programs, the manual pages, the
# documents and the examples under the prefix, with the pages and examples
# naming that prefix's programs; the installed event script works under cron's
# PATH, the systemd units pass systemd-analyze verify (where it is installed),
# and the README's uninstall (rm -d on uninstall_list.txt) removes every file
# and every directory the installation made, but no directory that was there.
#   install_test.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build=$1 source=$2 cmake=${3:-cmake}
. "$source/packaging/example_rotation.sh"
scratch=$(mktemp -d)
keep_install_lists "$build" "$scratch"

# A prefix whose share/man is there already, with a file of someone else's.
prefix=$scratch/prefix
mkdir -p "$prefix/share/man"
echo other >"$prefix/share/man/other"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
expected=$({ printf 'bin/kcommand\nbin/kestrn\n'; installed_documents "$source"; } | sort)
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -vx share/man/other | sort)
[[ $installed == "$expected" ]] || fail "installed:"$'\n'"$installed"
expect_stripped "$prefix/bin/kestrn"
expect_stripped "$prefix/bin/kcommand"
zcat "$prefix/share/doc/kestrion/changelog.gz" | cmp -s - "$source/CHANGELOG" || fail "changelog.gz differs"
cmp -s "$prefix/share/doc/kestrion/examples/board/SCREENS/1.ANS" "$source/examples/board/SCREENS/1.ANS" ||
  fail "the example screens differ"

# The pages and examples name this installation, and nothing of /usr/local.
for page in kestrn.1 kcommand.1; do
  zcat "$prefix/share/man/man1/$page.gz" >"$scratch/$page"
  grep -q "$prefix/bin/kcommand" "$scratch/$page" || fail "$page does not name $prefix/bin/kcommand"
  sed "s|$prefix/bin|/usr/local/bin|g; s|$prefix/share/doc/kestrion|/usr/local/share/doc/kestrion|g" \
    "$scratch/$page" | cmp -s - "$source/man/$page" || fail "$page differs beyond its paths"
done
if grep -rl /usr/local "$prefix/share/doc/kestrion/examples" "$scratch"/*.1; then
  fail "these name /usr/local"
fi

# The installed event script under cron's own environment.
cp -R "$source/examples/board" "$scratch/event-board"
status=0
env -i PATH=/usr/bin:/bin HOME="$scratch" BOARD="$scratch/event-board" \
  "$prefix/share/doc/kestrion/examples/bbs-event.sh" >"$scratch/out" 2>"$scratch/err" || status=$?
[[ $status == 0 ]] || fail "the installed event script exited with $status: $(cat "$scratch/err")"
expect_bytes "$scratch/event-board/KESTRN.CFG" $'LOGIN\\WELCOME\r\nSCREENS\\\r\n2\r\n'

if command -v systemd-analyze >/dev/null; then
  units=$prefix/share/doc/kestrion/examples/systemd
  (cd "$scratch" && MANPATH=$prefix/share/man systemd-analyze verify \
     "$units/kestrion-rotate.service" "$units/kestrion-rotate.timer") >"$scratch/verify" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$scratch/verify")"
else
  echo "systemd-analyze is not installed: the units are not verified"
fi
rotate_example_board "$prefix/bin" "$source" "$scratch"

# The README's uninstall: rm -d on the list, files first, then the directories.
(cd "$build" && xargs -d '\n' rm -d -- <uninstall_list.txt)
left=$(cd "$prefix" && find . | sort)
[[ $left == $'.\n./share\n./share/man\n./share/man/other' ]] || fail "left after the uninstall:"$'\n'"$left"

# Into a prefix that is not there yet, the uninstall removes the prefix too.
"$cmake" --install "$build" --prefix "$scratch/new/prefix" >/dev/null
(cd "$build" && xargs -d '\n' rm -d -- <uninstall_list.txt)
[[ ! -e $scratch/new ]] || fail "left after the uninstall: $(find "$scratch/new")"
echo "installed, ran and uninstalled, leaving what was there before"
