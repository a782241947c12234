#!/usr/bin/env bash
# Times, in one DOSBox run at cycles=3000 (a slow 386), a KESTRN.EXE rotation of
# a set of FILES files of 2,000 bytes (255 unless given) over as many installed
# ones, against a batch file of the same "Z:\COMMAND.COM /C copy ... > nul"
# lines that a sysop would write instead.
# The batch file marks each step by writing a small file to a host folder; the
# wall times are the host's times of those writes, so DOSBox's own start counts
# in neither. Prints the two times and, last, their ratio.
#
#   bench/dos_rotation.sh [FILES]
#
# Needs what tests/run-dos.sh needs for the DOS build (cmake, clang, lld, llvm)
# and dosbox. Run by hand; about half a minute.
set -euo pipefail
count=${1:-255}
[[ $count =~ ^[0-9]+$ ]] && ((count >= 1 && count <= 255)) ||
  { echo "dos_rotation: FILES is a number from 1 to 255" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

for tool in dosbox cmake stat; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "dos_rotation: $tool is missing (see tests/run-dos.sh for the packages)" >&2; exit 1; }
done
cmake --preset dos >/dev/null
cmake --build --preset dos >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/C/SETS" "$work/C/NOW" "$work/D"
cp build-dos/KESTRN.EXE "$work/C/KESTRN.EXE"
cp build-dos/SCRDUMP.COM "$work/D/SCRDUMP.COM"
screen=$(head -c 1998 /dev/zero | tr '\0' 's')
for ((i = 0; i < count; i++)); do
  n=$(printf %03d "$i")
  printf '%s\r\n' "$screen" >"$work/C/SETS/7.$n"
  printf 'old\r\n' >"$work/C/NOW/S.$n"
  printf 'Z:\\COMMAND.COM /C copy C:\\SETS\\7.%s C:\\NOW\\S.%s > nul\r\n' "$n" "$n"
done >"$work/C/COPIES.BAT"
printf 'C:\\NOW\\S\r\nC:\\SETS\\\r\n7\r\n' >"$work/C/KESTRN.CFG"

cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=3000
[autoexec]
mount c "$work/C"
mount d "$work/D"
C:
echo start> D:\\T0.TXT
KESTRN.EXE KESTRN.CFG > D:\\KESTRN.TXT
echo kestrn> D:\\T1.TXT
D:\\SCRDUMP.COM D:\\SCREEN.SCR
call COPIES.BAT
echo batch> D:\\T2.TXT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
  dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 ||
  { echo "dos_rotation: DOSBox failed:" >&2; cat "$work/dosbox.log" >&2; exit 1; }

for mark in T0 T1 T2; do
  [[ -f $work/D/$mark.TXT ]] || { echo "dos_rotation: DOSBox did not reach $mark" >&2; exit 1; }
done
grep -q 'Kestrion completed' "$work/D/KESTRN.TXT" ||
  { echo "dos_rotation: the rotation failed:" >&2; cat "$work/D/KESTRN.TXT" >&2
    # What went to the display (a failure no handler takes is reported there), one
    # character a cell, 80 a line.
    [[ -f $work/D/SCREEN.SCR ]] &&
      od -An -v -tu1 -w2 "$work/D/SCREEN.SCR" | awk '{ printf "%c", $1 }' | fold -w 80 |
      sed 's/ *$//' | grep -av '^$' >&2
    exit 1; }
cmp -s "$work/C/SETS/7.$n" "$work/C/NOW/S.$n" ||
  { echo "dos_rotation: the set was not installed" >&2; exit 1; }

t0=$(stat -c %.6Y "$work/D/T0.TXT")
t1=$(stat -c %.6Y "$work/D/T1.TXT")
t2=$(stat -c %.6Y "$work/D/T2.TXT")
awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
  printf "kestrn_s %.2f\nbatch_s  %.2f\nratio    %.2f\n", b - a, c - b, (c > b ? (b - a) / (c - b) : 0)
}'
