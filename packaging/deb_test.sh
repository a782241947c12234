#!/usr/bin/env bash
# cpack -G DEB makes a package of exactly the stripped programs, the manual
# pages, the documents and the examples, owned by root, with pages that name
# /usr; it leaves the build tree's uninstall list as it was. Unpacked with
# dpkg-deb -x, its kestrn rotates the example board with its own kcommand.
# lintian, where it is installed, reports no error and no warning on it.
# Exit 77: no dpkg-deb here.
#   deb_test.sh BUILD_DIR SOURCE_DIR [CPACK]
set -euo pipefail
build=$1 source=$2 cpack=${3:-cpack}
. "$source/packaging/example_rotation.sh"
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: skipped"
  exit 77
fi
scratch=$(mktemp -d)
keep_install_lists "$build" "$scratch"
printf '/a/real/installation\n' >"$build/uninstall_list.txt"

(cd "$build" && "$cpack" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
[[ $(cat "$build/uninstall_list.txt") == /a/real/installation ]] ||
  fail "cpack rewrote the uninstall list: $(cat "$build/uninstall_list.txt")"
debs=("$scratch"/package/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made: ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") == "kestrion_3.1-1_$(dpkg --print-architecture).deb" ]] ||
  fail "the package is named $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Package Version) == $'Package: kestrion\nVersion: 3.1-1' ]] ||
  fail "control: $(dpkg-deb -f "$deb")"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$({ printf 'usr/bin/kcommand\nusr/bin/kestrn\n'
             printf 'usr/share/doc/kestrion/changelog.Debian.gz\nusr/share/lintian/overrides/kestrion\n'
             installed_documents "$source" | sed 's|^|usr/|'; } | sed 's|^|./|' | sort)
[[ $files == "$expected" ]] || fail "the package holds:"$'\n'"$files"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[[ $owners == root/root ]] || fail "owners in the package: $owners"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
expect_stripped "$root/usr/bin/kestrn"
expect_stripped "$root/usr/bin/kcommand"
[[ $(stat -c %a "$root/usr/bin/kestrn" "$root/usr/share/man/man1/kestrn.1.gz") == $'755\n644' ]] ||
  fail "modes: $(stat -c '%a %n' "$root/usr/bin/kestrn" "$root/usr/share/man/man1/kestrn.1.gz")"
zcat "$root/usr/share/man/man1/kestrn.1.gz" | grep -q 'COMSPEC=/usr/bin/kcommand /usr/bin/kestrn' ||
  fail "kestrn(1) does not name /usr/bin"
if zcat "$root"/usr/share/man/man1/*.gz | grep -q /usr/local; then fail "a page names /usr/local"; fi
rotate_example_board "$root/usr/bin" "$source" "$scratch"

if command -v lintian >/dev/null; then
  # Errors and warnings only; an override needs its reason beside it.
  lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
    fail "lintian:"$'\n'"$(cat "$scratch/lintian")"
  if grep -E '^[EW]:' "$scratch/lintian"; then fail "lintian reports the lines above"; fi
  echo "lintian: no error and no warning"
else
  echo "lintian is not installed: the package is not checked by it"
fi
echo "$(basename "$deb"): packaged kestrn rotated the example board"
