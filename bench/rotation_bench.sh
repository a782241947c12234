#!/usr/bin/env bash
# Times one kestrn rotation against a plain shell loop doing the same work (delete
# the installed screen, one cp per file of the new set), on a screen directory of
# N files holding a set of 255 and a target directory of N files holding 255
# installed ones. Also times the 255 kcommand copies alone, run one after the
# other by the shell, so that kestrn's own work apart from its children shows as
# the difference, to see how that grows with N. (A do-nothing interpreter would
# not do: kestrn checks that every copy left its target.)
#
#   bench/rotation_bench.sh [N ...]      (default: 1000 10000)
#
# Needs GNU time (Debian package "time") for the peak memory. Run by hand.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake --preset default >/dev/null
cmake --build --preset default --target kestrn kcommand >/dev/null
kestrn="$top/build/kestrn"
kcommand="$top/build/kcommand"
repeats=5

# Builds the two directories for N files in $1.
make_tree() {
  local dir=$1 n=$2 i
  mkdir -p "$dir/SETS" "$dir/NOW"
  (
    cd "$dir/SETS"
    for ((i = 0; i < 255; i++)); do printf 'screen %d of set 7\r\n' "$i" > "7.$(printf %03d "$i")"; done
    for ((i = 255; i < n; i++)); do printf 'other set\r\n' > "$((i % 97 + 8)).$(printf %03d $((i / 97)))"; done
  )
  (
    cd "$dir/NOW"
    for ((i = 0; i < 255; i++)); do printf 'old\r\n' > "SCREEN.$(printf %03d "$i")"; done
    for ((i = 255; i < n; i++)); do printf 'unrelated\r\n' > "F$(printf %07d "$i").DAT"; done
  )
}

# The same starting point for every timed run: the old screen installed, the
# configuration naming set 7.
reset_tree() {
  local dir=$1 i
  rm -f "$dir"/NOW/SCREEN.*
  for ((i = 0; i < 255; i++)); do printf 'old\r\n' > "$dir/NOW/SCREEN.$(printf %03d "$i")"; done
  printf 'C:\\NOW\\SCREEN\r\nC:\\SETS\\\r\n7\r\n' > "$dir/KESTRN.CFG"
}

# Prints "seconds peak-kilobytes" of the median of $repeats runs of the command.
measure() {
  local dir=$1; shift
  local results=()
  for ((r = 0; r < repeats; r++)); do
    reset_tree "$dir"
    /usr/bin/time -f '%e %M' -o "$dir/time.out" "$@" >/dev/null
    results+=("$(cat "$dir/time.out")")
  done
  printf '%s\n' "${results[@]}" | sort -n | sed -n "$(((repeats + 1) / 2))p"
}

shell_loop='rm -f NOW/SCREEN.*; for f in SETS/7.*; do cp "$f" "NOW/SCREEN.${f##*.}"; done'
copies_alone='rm -f NOW/SCREEN.*; for f in SETS/7.*; do "$KCOMMAND" /C copy "C:\\$f" "C:\\NOW\\SCREEN.${f##*.}" "> nul"; done'

printf '%8s %12s %10s %12s %10s %8s %14s\n' files kestrn_s kestrn_kb shell_s shell_kb ratio own_work_s
for n in "${@:-1000 10000}"; do
  dir=$(mktemp -d)
  make_tree "$dir" "$n"
  export KESTRION_DRIVE_C="$dir"
  cd "$dir"
  read -r k_s k_kb < <(measure "$dir" env COMSPEC="$kcommand" "$kestrn" KESTRN.CFG)
  read -r s_s s_kb < <(measure "$dir" bash -c "$shell_loop")
  read -r c_s _ < <(measure "$dir" env KCOMMAND="$kcommand" bash -c "$copies_alone")
  o_s=$(awk -v a="$k_s" -v b="$c_s" 'BEGIN { printf "%.2f", a - b }')
  # The set must really have been installed by the last kestrn run with kcommand.
  reset_tree "$dir"
  env COMSPEC="$kcommand" "$kestrn" KESTRN.CFG >/dev/null
  cmp -s "$dir/SETS/7.254" "$dir/NOW/SCREEN.254" || { echo "installation check failed" >&2; exit 1; }
  ratio=$(awk -v a="$k_s" -v b="$s_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%8d %12s %10s %12s %10s %8s %14s\n' "$n" "$k_s" "$k_kb" "$s_s" "$s_kb" "$ratio" "$o_s"
  cd "$top"
  rm -rf "$dir"
done
