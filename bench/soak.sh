#!/usr/bin/env bash
# Soak test, run by hand: rotates the example board many times with the built
# kestrn and kcommand, in a scratch copy, and checks after every rotation that
#   - kestrn ended with exit code 0 and named the set it installed,
#   - KESTRN.CFG holds exactly three CR LF lines: LOGIN\WELCOME, SCREENS\ and
#     the number of the next set (the one after, or 1 after the last),
#   - the installed files LOGIN/WELCOME.* are exactly the members of the set
#     just installed, byte for byte, and nothing else is in LOGIN/,
#   - the screen sets themselves are unchanged.
#
#   bench/soak.sh [ROTATIONS]    (default 10000)
#
# Builds kestrn and kcommand with the default preset first, unless KESTRN and
# KCOMMAND name the programs to use. On a failure the scratch copy is kept for
# a look and the script ends with status 1.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rotations=${1:-10000}
if ! [[ $rotations =~ ^[0-9]+$ ]] || ((rotations == 0)); then
  echo "usage: $0 [ROTATIONS]" >&2
  exit 2
fi

if [[ -n ${KESTRN:-} && -n ${KCOMMAND:-} ]]; then
  kestrn=$(realpath "$KESTRN")
  kcommand=$(realpath "$KCOMMAND")
else
  cmake --preset default >/dev/null
  cmake --build --preset default --target kestrn kcommand >/dev/null
  kestrn=$top/build/kestrn
  kcommand=$top/build/kcommand
fi
for program in "$kestrn" "$kcommand"; do
  [[ -x $program ]] || { echo "soak: $program was not built" >&2; exit 1; }
done

scratch=$(mktemp -d)
cp -R "$top/examples/board/." "$scratch"
cd "$scratch"
export COMSPEC=$kcommand

fail() {
  echo "soak: rotation $rotation: $*" >&2
  echo "soak: the scratch copy is kept in $scratch" >&2
  exit 1
}

# The sets of the board: the files of each base name in SCREENS/ that is a
# number, one name a line, sorted.
sets_before=$(cd SCREENS && sha256sum -- * | sort)
declare -A members=()
for path in SCREENS/*; do
  file=${path#SCREENS/}
  base=${file%%.*}
  [[ $base =~ ^[0-9]+$ ]] || continue
  members[$base]+="$file"$'\n'
done
for base in "${!members[@]}"; do members[$base]=$(sort <<<"${members[$base]%$'\n'}"); done
set_exists() { [[ -n ${members[$1]:-} ]]; }

number=$(sed -n 3p KESTRN.CFG | tr -d '\r')
[[ $number =~ ^[0-9]+$ ]] && set_exists "$number" || {
  rotation=0
  fail "the example's configuration does not name a set: '$number'"
}

started=$(date +%s)
for ((rotation = 1; rotation <= rotations; rotation++)); do
  installed=$number
  status=0
  output=$("$kestrn" KESTRN.CFG) || status=$?
  ((status == 0)) || fail "exit code $status; output: $output"
  expected_end=$'Kestrion completed.  You are using screen #'"$installed"$'\r'
  [[ ${output##*$'\n'} == "$expected_end" ]] || fail "unexpected last line; output: $output"

  if set_exists $((installed + 1)); then number=$((installed + 1)); else number=1; fi
  expected_config=$(printf 'LOGIN\\WELCOME\r\nSCREENS\\\r\n%s\r\n' "$number" | od -An -tx1)
  actual_config=$(od -An -tx1 KESTRN.CFG)
  [[ $actual_config == "$expected_config" ]] ||
    fail "KESTRN.CFG is not the three expected lines; it holds: $(od -c KESTRN.CFG)"

  # Exactly this set's files under the installed name, with its bytes.
  expected_files=$(sed 's/^[^.]*/WELCOME/' <<<"${members[$installed]}" | sort)
  actual_files=$(ls -A LOGIN | sort)
  [[ $actual_files == "$expected_files" ]] ||
    fail "LOGIN/ holds '$(echo $actual_files)', expected set $installed: '$(echo $expected_files)'"
  while read -r member; do
    cmp -s "SCREENS/$member" "LOGIN/WELCOME${member#"$installed"}" ||
      fail "LOGIN/WELCOME${member#"$installed"} differs from SCREENS/$member"
  done <<<"${members[$installed]}"

  if ((rotation % 1000 == 0)); then
    [[ $(cd SCREENS && sha256sum -- * | sort) == "$sets_before" ]] || fail "SCREENS/ changed"
    echo "soak: $rotation rotations, $(($(date +%s) - started))s"
  fi
done
[[ $(cd SCREENS && sha256sum -- * | sort) == "$sets_before" ]] || fail "SCREENS/ changed"

echo "soak: $rotations rotations passed in $(($(date +%s) - started))s"
rm -rf "$scratch"
