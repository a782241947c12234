#!/usr/bin/env bash
# cpack -G DEB makes a package of exactly the stripped programs, the manual
# pages and the documents, owned by root; unpacked with dpkg-deb -x, its kestrn
# rotates the example board with its own kcommand. Exit 77: no dpkg-deb here.
#   deb_test.sh BUILD_DIR SOURCE_DIR [CPACK]
set -euo pipefail
build=$1 source=$2 cpack=${3:-cpack}
. "$source/packaging/example_rotation.sh"
if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is missing: skipped"
  exit 77
fi
scratch=$(mktemp -d)
keep_install_manifest "$build" "$scratch"

(cd "$build" && "$cpack" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$scratch/cpack.log")"
debs=("$scratch"/package/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made: ${debs[*]}"
deb=${debs[0]}
[[ $(basename "$deb") == "kestrion_3.1_$(dpkg --print-architecture).deb" ]] ||
  fail "the package is named $(basename "$deb")"
[[ $(dpkg-deb -f "$deb" Package Version) == $'Package: kestrion\nVersion: 3.1' ]] ||
  fail "control: $(dpkg-deb -f "$deb")"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[[ $files == "./usr/bin/kcommand
./usr/bin/kestrn
./usr/share/doc/kestrion/LICENSE
./usr/share/doc/kestrion/README.md
./usr/share/man/man1/kcommand.1.gz
./usr/share/man/man1/kestrn.1.gz" ]] || fail "the package holds:"$'\n'"$files"
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[[ $owners == root/root ]] || fail "owners in the package: $owners"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
expect_stripped "$root/usr/bin/kestrn"
expect_stripped "$root/usr/bin/kcommand"
[[ $(stat -c %a "$root/usr/bin/kestrn" "$root/usr/share/man/man1/kestrn.1.gz") == $'755\n644' ]] ||
  fail "modes: $(stat -c '%a %n' "$root/usr/bin/kestrn" "$root/usr/share/man/man1/kestrn.1.gz")"
rotate_example_board "$root/usr/bin" "$source" "$scratch"
echo "$(basename "$deb"): packaged kestrn rotated the example board"
