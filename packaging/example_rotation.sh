# Sourced by the packaging tests: checks installed programs on the example board.

fail() {
  echo "FAIL: $*"
  exit 1
}

# keep_install_lists BUILD_DIR SCRATCH: installing from the build tree rewrites
# its uninstall_list.txt (which the README's uninstall of a real installation
# reads) and CMake's install_manifest.txt; both are put back (or removed, when
# there was none) and the scratch directory removed when the test ends.
keep_install_lists() {
  kept_build=$1
  scratch_to_remove=$2
  local list
  for list in uninstall_list.txt install_manifest.txt; do
    if [[ -e $1/$list ]]; then cp -p "$1/$list" "$2/$list.kept"; fi
  done
  trap 'for list in uninstall_list.txt install_manifest.txt; do
          if [[ -e $scratch_to_remove/$list.kept ]]; then cp -p "$scratch_to_remove/$list.kept" "$kept_build/$list"
          else rm -f "$kept_build/$list"; fi
        done
        rm -rf "$scratch_to_remove"' EXIT
}

# The files that an installation holds besides the programs, relative to its
# prefix, sorted.
installed_documents() {
  echo "share/doc/kestrion/README.md
share/doc/kestrion/changelog.gz
share/doc/kestrion/copyright"
  (cd "$1/examples" && find . -type f ! -name rotate.sh ! -name examples_test.sh | sed 's|^\./|share/doc/kestrion/examples/|')
  echo "share/man/man1/kcommand.1.gz
share/man/man1/kestrn.1.gz"
}

# expect_bytes FILE EXPECTED: the file holds exactly the bytes of EXPECTED.
expect_bytes() {
  local actual
  actual=$(od -An -c "$1" 2>&1) || fail "$1 cannot be read"
  [[ $actual == "$(printf '%s' "$2" | od -An -c)" ]] ||
    fail "$1 holds $actual, not $(printf '%s' "$2" | od -An -c)"
}

# expect_stripped PROGRAM: no symbol table and no debug information.
expect_stripped() {
  if readelf -S --wide "$1" | grep -qE '\.(symtab|debug_info)'; then fail "$1 is not stripped"; fi
}

# rotate_example_board BIN_DIR SOURCE_DIR SCRATCH: one run of BIN_DIR/kestrn, with
# COMSPEC at BIN_DIR/kcommand and nothing else in its environment, on a copy of
# the example board; the whole console, standard error, the exit code, the
# installed screen and the rewritten configuration are checked.
rotate_example_board() {
  local bin=$1 source=$2 board=$3/board
  cp -R "$source/examples/board" "$board"
  local status=0
  (cd "$board" && env -i COMSPEC="$bin/kcommand" "$bin/kestrn" KESTRN.CFG \
     >"$3/out" 2>"$3/err") || status=$?
  [[ $status == 0 ]] || fail "kestrn exited with $status: $(cat "$3/out" "$3/err")"
  expect_bytes "$3/out" $'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\nNow moving screen.\r\nNow updating .CFG file.\r\nKestrion completed.  You are using screen #1\r\n'
  expect_bytes "$3/err" ''
  expect_bytes "$board/KESTRN.CFG" $'LOGIN\\WELCOME\r\nSCREENS\\\r\n2\r\n'
  [[ $(cd "$board/LOGIN" && echo *) == 'WELCOME.ANS WELCOME.ASC' ]] ||
    fail "installed: $(cd "$board/LOGIN" && echo *)"
  cmp -s "$board/LOGIN/WELCOME.ANS" "$source/examples/board/SCREENS/1.ANS" ||
    fail "WELCOME.ANS is not set 1's"
  cmp -s "$board/LOGIN/WELCOME.ASC" "$source/examples/board/SCREENS/1.ASC" ||
    fail "WELCOME.ASC is not set 1's"

  "$bin/kestrn" --version >"$3/out" || fail "kestrn --version exited with $?"
  expect_bytes "$3/out" $'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'
  "$bin/kcommand" --version >"$3/out" || fail "kcommand --version exited with $?"
  expect_bytes "$3/out" $'kcommand  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'
}
