#!/usr/bin/env bash
# Times one kestrn rotation against a plain shell loop doing the same work (delete
# the installed screen, one cp per file of the new set), on a screen directory of
# N files holding a set of 255 and a target directory of N files holding 255
# installed ones. Prints for each N the median times and peak memories of seven
# runs of each, made turn about, their ratio beside the aim, the median time of
# the in-process floor (bench/copy_floor.c: the same unlinks and copies in one
# small program, timed in the same turns) and kestrn's ratio to it, and kestrn's
# own CPU time (its children's not included) and number of directory passes,
# taken from three more runs with bench/own_usage.c preloaded. COMSPEC names the
# kcommand beside kestrn, so kestrn makes the copies itself. Last, the same
# case at 1000 entries through one bindfs mount of the directories
# (--multithreaded --enable-lock-forwarding), which stands in for a share:
# names are not kept there, and every look is a round trip to the FUSE server.
# It needs bindfs and FUSE (Debian packages bindfs and fuse) and the right to
# mount; without them it is skipped with a line saying so.
#
#   bench/rotation_bench.sh [N ...]      (default: 1000 10000)
#
# Needs GNU time (Debian package "time") for the peak memory and a C compiler
# for the preloaded counter. Run by hand; about a minute.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# A figure made without one of its tools would be no figure at all.
needs() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "rotation_bench: $1 is missing: $2" >&2
    exit 1
  fi
}
needs /usr/bin/time "install GNU time (Debian package time)"
needs cc "install a C compiler (Debian package gcc)"
needs cmake "install CMake (Debian package cmake)"
/usr/bin/time -f '%M' -o /dev/null true 2>/dev/null ||
  { echo "rotation_bench: /usr/bin/time is not GNU time (Debian package time)" >&2; exit 1; }

cmake --preset default >/dev/null
cmake --build --preset default --target kestrn kcommand >/dev/null
kestrn="$top/build/kestrn"
kcommand="$top/build/kcommand"
usage_lib="$top/build/bench/own_usage.so"
mkdir -p "$top/build/bench"
cc -shared -fPIC -O2 -Wall -Wextra -o "$usage_lib" "$top/bench/own_usage.c" -ldl
floor="$top/build/bench/copy_floor"
cc -O2 -Wall -Wextra -o "$floor" "$top/bench/copy_floor.c"
repeats=7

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

# One timed run of the command from the usual starting point: "seconds peak-kilobytes".
timed_run() {
  local dir=$1 start end; shift
  reset_tree "$dir"
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$dir/time.out" "$@" >/dev/null ||
    { echo "rotation_bench: the timed command failed: $*" >&2; return 1; }
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" -v kb="$(cat "$dir/time.out")" 'BEGIN { printf "%.3f %d\n", b - a, kb }'
}

# The median of a column of "seconds peak-kilobytes" lines.
median() { sort -n | sed -n "$(((repeats + 1) / 2))p"; }

# Times kestrn, the shell loop and the floor turn about, so that all meet the
# same load on the machine; prints "kestrn-seconds kestrn-kb shell-seconds
# shell-kb floor-seconds floor-kb", medians.
measure_all() {
  local dir=$1 r kestrn_runs=() shell_runs=() floor_runs=()
  local run
  for ((r = 0; r < repeats; r++)); do
    run=$(timed_run "$dir" env COMSPEC="$kcommand" "$kestrn" KESTRN.CFG) || exit 1
    kestrn_runs+=("$run")
    run=$(timed_run "$dir" bash -c "$shell_loop") || exit 1
    shell_runs+=("$run")
    run=$(timed_run "$dir" "$floor" "$dir") || exit 1
    floor_runs+=("$run")
  done
  echo "$(printf '%s\n' "${kestrn_runs[@]}" | median) $(printf '%s\n' "${shell_runs[@]}" | median)" \
    "$(printf '%s\n' "${floor_runs[@]}" | median)"
}

# Prints the median "cpu-seconds directory-passes" of three runs of kestrn.
own_usage() {
  local dir=$1 results=() r
  for ((r = 0; r < 3; r++)); do
    reset_tree "$dir"
    env COMSPEC="$kcommand" LD_PRELOAD="$usage_lib" KESTRION_BENCH_USAGE="$dir/usage.out" \
      "$kestrn" KESTRN.CFG >/dev/null
    results+=("$(cat "$dir/usage.out")")
  done
  printf '%s\n' "${results[@]}" | sort -n | sed -n 2p
}

# The aim at every size: 0.15 of the loop.
aim_for() { echo 0.15; }

shell_loop='rm -f NOW/SCREEN.*; for f in SETS/7.*; do cp "$f" "NOW/SCREEN.${f##*.}"; done'

printf '%7s %9s %9s %8s %8s %6s %5s %8s %8s %10s %7s\n' \
  files kestrn_s kestrn_kb shell_s shell_kb ratio aim floor_s to_floor own_cpu_s passes
for n in ${@:-1000 10000}; do
  dir=$(mktemp -d)
  make_tree "$dir" "$n"
  export KESTRION_DRIVE_C="$dir"
  cd "$dir"
  all=$(measure_all "$dir") || exit 1
  read -r k_s k_kb s_s s_kb f_s _ <<<"$all"
  usage=$(own_usage "$dir") || exit 1
  read -r cpu_s passes <<<"$usage"
  # The set must really have been installed by the last kestrn run with kcommand.
  cmp -s "$dir/SETS/7.254" "$dir/NOW/SCREEN.254" || { echo "installation check failed" >&2; exit 1; }
  ratio=$(awk -v a="$k_s" -v b="$s_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  to_floor=$(awk -v a="$k_s" -v b="$f_s" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')
  printf '%7d %9s %9s %8s %8s %6s %5s %8s %8s %10s %7s\n' \
    "$n" "$k_s" "$k_kb" "$s_s" "$s_kb" "$ratio" "$(aim_for "$n")" "$f_s" "$to_floor" "$cpu_s" \
    "$passes"
  cd "$top"
  rm -rf "$dir"
done

# The share: the same rotation at 1000 entries, every call through one bindfs
# mount, beside the shell loop through the same mount.
share_case() {
  local n=1000 dir mount
  if ! command -v bindfs >/dev/null 2>&1 || ! command -v fusermount >/dev/null 2>&1 ||
    [ ! -e /dev/fuse ]; then
    echo "rotation_bench: no bindfs or FUSE here (Debian packages bindfs and fuse): the share case is skipped"
    return 0
  fi
  dir=$(mktemp -d)
  mkdir -p "$dir/server" "$dir/mount"
  make_tree "$dir/server" "$n"
  if ! bindfs --multithreaded --enable-lock-forwarding "$dir/server" "$dir/mount" 2>/dev/null; then
    echo "rotation_bench: bindfs cannot mount here: the share case is skipped"
    rm -rf "$dir"
    return 0
  fi
  mount="$dir/mount"
  export KESTRION_DRIVE_C="$mount"
  cd "$mount"
  local all k_s k_kb s_s s_kb f_s ratio status=0
  all=$(measure_all "$mount") || status=1
  if [ "$status" = 0 ] && cmp -s "$mount/SETS/7.254" "$mount/NOW/SCREEN.254"; then
    read -r k_s k_kb s_s s_kb f_s _ <<<"$all"
    ratio=$(awk -v a="$k_s" -v b="$s_s" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    echo
    echo "Through one bindfs mount (--multithreaded --enable-lock-forwarding), aim 1.00:"
    printf '%7s %9s %9s %8s %8s %6s %5s %8s\n' \
      files kestrn_s kestrn_kb shell_s shell_kb ratio aim floor_s
    printf '%7d %9s %9s %8s %8s %6s %5s %8s\n' \
      "$n" "$k_s" "$k_kb" "$s_s" "$s_kb" "$ratio" 1.00 "$f_s"
  else
    echo "rotation_bench: the share case failed" >&2
    status=1
  fi
  cd "$top"
  fusermount -u "$mount"
  rm -rf "$dir"
  return "$status"
}
share_case
