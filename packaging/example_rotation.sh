# Sourced by the packaging tests: checks installed programs on the example board.

fail() {
  echo "FAIL: $*"
  exit 1
}

# keep_install_manifest BUILD_DIR SCRATCH: installing or packaging from the build
# tree rewrites its install_manifest.txt, which the uninstall of a real
# installation needs; it is put back (or removed, when there was none) and the
# scratch directory removed when the test ends.
keep_install_manifest() {
  manifest=$1/install_manifest.txt
  scratch_to_remove=$2
  if [[ -e $manifest ]]; then cp -p "$manifest" "$2/manifest.kept"; fi
  trap 'if [[ -e $scratch_to_remove/manifest.kept ]]; then cp -p "$scratch_to_remove/manifest.kept" "$manifest"
        else rm -f "$manifest"; fi
        rm -rf "$scratch_to_remove"' EXIT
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
