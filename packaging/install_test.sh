#!/usr/bin/env bash
# cmake --install puts exactly the stripped programs, the manual pages and the
# documents under the prefix and lists them in install_manifest.txt, and the
# README's uninstall (xargs rm on that list) removes every one of them.
#   install_test.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -euo pipefail
build=$1 source=$2 cmake=${3:-cmake}
. "$source/packaging/example_rotation.sh"
scratch=$(mktemp -d)
keep_install_manifest "$build" "$scratch"

prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
expected="bin/kcommand
bin/kestrn
share/doc/kestrion/LICENSE
share/doc/kestrion/README.md
share/man/man1/kcommand.1.gz
share/man/man1/kestrn.1.gz"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
[[ $installed == "$expected" ]] || fail "installed:"$'\n'"$installed"
[[ $(sort "$manifest") == "$(sed "s|^|$prefix/|" <<<"$expected")" ]] ||
  fail "the manifest lists:"$'\n'"$(cat "$manifest")"
expect_stripped "$prefix/bin/kestrn"
expect_stripped "$prefix/bin/kcommand"
for page in kestrn.1 kcommand.1; do
  zcat "$prefix/share/man/man1/$page.gz" | cmp -s - "$source/man/$page" || fail "$page differs"
done
cmp -s "$prefix/share/doc/kestrion/LICENSE" "$source/LICENSE" || fail "LICENSE differs"
rotate_example_board "$prefix/bin" "$source" "$scratch"

xargs -d '\n' rm -- <"$manifest"
left=$(find "$prefix" -type f -o -type l)
[[ -z $left ]] || fail "left after the uninstall: $left"
echo "installed, ran and uninstalled"
