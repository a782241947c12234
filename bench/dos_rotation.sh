#!/usr/bin/env bash
# Times, in one DOSBox run at cycles=3000 (a slow 386), a KESTRN.EXE rotation of
# a set of FILES files of 2,000 bytes (255 unless given) over as many installed
# ones, against a batch file of the same "Z:\COMMAND.COM /C copy ... > nul"
# lines that a sysop would write instead, against EXECFLR.COM
# (bench/exec_floor.S), which runs the same copies by EXEC, as KESTRN does, and
# nothing else: the floor of a rotation by EXEC, and against CALLSFLR.COM
# (bench/calls_floor.S), which makes KESTRN's DOS calls for each file (the
# listings, the setting aside, the copies by EXEC, the check, the removal) with
# no code of its own: the floor of a rotation that keeps the old screen until
# the new one is whole. Each of the four runs twice, in the order kestrn,
# batch, floor, calls, calls, floor, batch, kestrn, each time on a fresh tree of
# its own mounted as C:.
# The autoexec batch marks each step by writing a small file to a host folder;
# the wall times are the host's times of those writes, so DOSBox's own start
# counts in none. Prints the mean time of each, the ratio of the calls' floor to
# the batch file, that of the rotation to the calls' floor and, last, the ratio
# of the rotation to the batch file.
#
#   bench/dos_rotation.sh [FILES]
#
# Needs what tests/run-dos.sh needs for the DOS build (cmake, clang, lld, llvm)
# and dosbox. Run by hand; under a minute.
#
#   bench/dos_rotation.sh --profile [FILES]
#
# runs a build of its own (build-dos-profile) whose KESTRN.EXE samples where it
# is 1165 times a second (bench/dos_profile.S), and prints after the times the
# ticks in each of its functions and in each other code segment, most first,
# then the ticks under each call, callees included, with the call's line (also
# llvm-nm, llvm-objdump, llvm-dwarfdump, llvm-symbolizer and binutils' c++filt),
# and last the ticks by part of the run.
set -euo pipefail
build="build-dos"
if [[ ${1:-} == --profile ]]; then
  build="build-dos-profile"
  shift
fi
count=${1:-255}
[[ $count =~ ^[0-9]+$ ]] && ((count >= 1 && count <= 255)) ||
  { echo "dos_rotation: FILES is a number from 1 to 255" >&2; exit 1; }
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

for tool in dosbox cmake stat; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "dos_rotation: $tool is missing (see tests/run-dos.sh for the packages)" >&2; exit 1; }
done
if [[ $build == build-dos ]]; then
  cmake --preset dos >/dev/null
else
  cmake --preset dos -B "$build" -DKESTRION_DOS_PROFILE=ON >/dev/null
fi
cmake --build "$build" -j3 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each step has a tree of its own, mounted as C: for it alone: a step run in a
# directory that an earlier step filled, or on a drive whose directories DOSBox
# had read, took up to twice as long (the floor's 0.14 s became 0.30 s after
# the rotation). The order runs both ways, so no kind of step always comes
# first or last; each time is the mean of its two.
order=(kestrn batch floor calls calls floor batch kestrn)
screen=$(head -c 1998 /dev/zero | tr '\0' 's')
tree() {
  local tree=$1 i n
  mkdir -p "$tree/SETS" "$tree/NOW"
  cp "$build/KESTRN.EXE" "$build/EXECFLR.COM" "$build/CALLSFLR.COM" "$tree/"
  for ((i = 0; i < count; i++)); do
    n=$(printf %03d "$i")
    printf '%s\r\n' "$screen" >"$tree/SETS/7.$n"
    printf 'old\r\n' >"$tree/NOW/S.$n"
    printf 'Z:\\COMMAND.COM /C copy C:\\SETS\\7.%s C:\\NOW\\S.%s > nul\r\n' "$n" "$n"
  done >"$tree/COPIES.BAT"
  printf 'C:\\NOW\\S\r\nC:\\SETS\\\r\n7\r\n' >"$tree/KESTRN.CFG"
}
mkdir -p "$work/D"
cp "$build/SCRDUMP.COM" "$work/D/SCRDUMP.COM"
for step in "${!order[@]}"; do tree "$work/C$step"; done

{
  cat <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=3000
[autoexec]
mount d "$work/D"
CONF
  for step in "${!order[@]}"; do
    ((step == 0)) || echo "mount -u c"
    echo "mount c \"$work/C$step\""
    echo "C:"
    echo "echo ${order[step]}> D:\\T$step.TXT"
    case ${order[step]} in
      kestrn) echo "KESTRN.EXE KESTRN.CFG > D:\\KESTRN$step.TXT"
              echo "D:\\SCRDUMP.COM D:\\SCREEN$step.SCR" ;;
      batch) echo "call COPIES.BAT" ;;
      floor) echo "EXECFLR.COM $(printf %03d "$count")" ;;
      calls) echo "CALLSFLR.COM $(printf %03d "$count")" ;;
    esac
  done
  echo "echo end> D:\\T${#order[@]}.TXT"
  echo "exit"
} >"$work/dosbox.conf"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
  dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 ||
  { echo "dos_rotation: DOSBox failed:" >&2; cat "$work/dosbox.log" >&2; exit 1; }

for ((step = 0; step <= ${#order[@]}; step++)); do
  [[ -f $work/D/T$step.TXT ]] || { echo "dos_rotation: DOSBox did not reach step $step" >&2; exit 1; }
done
last=$(printf %03d $((count - 1)))
for step in "${!order[@]}"; do
  [[ ${order[step]} == kestrn ]] || continue
  grep -q 'Kestrion completed' "$work/D/KESTRN$step.TXT" ||
    { echo "dos_rotation: the rotation failed:" >&2; cat "$work/D/KESTRN$step.TXT" >&2
      # What went to the display (a failure no handler takes is reported there), one
      # character a cell, 80 a line.
      [[ -f $work/D/SCREEN$step.SCR ]] &&
        od -An -v -tu1 -w2 "$work/D/SCREEN$step.SCR" | awk '{ printf "%c", $1 }' | fold -w 80 |
        sed 's/ *$//' | grep -av '^$' >&2
      exit 1; }
  cmp -s "$work/C$step/SETS/7.$last" "$work/C$step/NOW/S.$last" ||
    { echo "dos_rotation: the set was not installed" >&2; exit 1; }
done
# The calls' floor made the same copies and removed what it set aside.
for step in "${!order[@]}"; do
  [[ ${order[step]} == calls ]] || continue
  cmp -s "$work/C$step/SETS/7.$last" "$work/C$step/NOW/S.$last" &&
    [[ $(ls "$work/C$step/NOW" | wc -l) == "$count" ]] ||
    { echo "dos_rotation: CALLSFLR.COM did not make the rotation's files" >&2; exit 1; }
done

for ((step = 0; step <= ${#order[@]}; step++)); do
  printf '%s %s\n' "$(tr -d '\r' <"$work/D/T$step.TXT")" "$(stat -c %.6Y "$work/D/T$step.TXT")"
done | awk '
  NR > 1 { sum[kind] += $2 - at; n[kind]++ }
  { kind = $1; at = $2 }
  END {
    k = sum["kestrn"] / n["kestrn"]; b = sum["batch"] / n["batch"]; f = sum["floor"] / n["floor"]
    c = sum["calls"] / n["calls"]
    printf "kestrn_s %.2f\nbatch_s  %.2f\nfloor_s  %.2f\ncalls_s  %.2f\n", k, b, f, c
    printf "calls_ratio %.2f\nover_calls  %.2f\nratio    %.2f\n", (b > 0 ? c / b : 0), (c > 0 ? k / c : 0),
      (b > 0 ? k / b : 0)
  }'

[[ $build == build-dos ]] && exit 0
[[ -f $work/C0/KPROF.BIN ]] || { echo "dos_rotation: no KPROF.BIN written" >&2; exit 1; }
cp "$work/C0/KPROF.BIN" "$build/KPROF.BIN"
elf=$build/kestrn.elf
# Each line: a kind and an address. S: a function begins; B: a bin of 8 bytes
# and its ticks; R: the place after a call, and what it calls; K: a bin of the
# stack counts; O: (at 0) another code segment and its ticks.
{
  llvm-nm -n --radix=d --defined-only "$elf" | awk '$2 ~ /^[tTwW]$/ { print "S", $1 + 0, $3 }'
  head -c 16384 "$build/KPROF.BIN" | od -An -v -tu2 -w2 | awk '$1 > 0 { print "B", (NR - 1) * 8, $1 }'
  llvm-objdump -d --no-show-raw-insn --triple=i386-unknown-unknown-code16 "$elf" |
    awk 'function hex(t,  i, v) { v = 0; t = tolower(t)
           for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1
           return v }
         $1 ~ /^[0-9a-f]+:$/ { at = hex(substr($1, 1, length($1) - 1)); if (call != "") print "R", at, call; call = "" }
         $2 ~ /^call/ { call = $3 ~ /^0x/ ? hex(substr($3, 3)) : -1 }'
  tail -c +16641 "$build/KPROF.BIN" | od -An -v -tu2 -w2 | awk '$1 > 0 { print "K", (NR - 1) * 8, $1 }'
  head -c 16640 "$build/KPROF.BIN" | tail -c +16385 | od -An -v -tu2 -w4 |
    awk '$2 > 0 { printf "O 0 %04X %d\n", $1, $2 }'
} | sort -k2,2n -k1,1r | awk '
  $1 == "S" { n++; at[n] = $2; name[n] = $3; next }
  { while (i < n && at[i + 1] <= $2) i++; here = i ? name[i] : "?" }
  $1 == "B" { ticks[here] += $3; own += $3; next }
  $1 == "R" { bin = int($2 / 8); calls[bin] = calls[bin] " " $2 "->" ($3 < 0 ? "(indirect)" : "@" $3); next }
  $1 == "K" { stack[int($2 / 8)] = $3; next }
  $1 == "O" { ticks["segment " $3] += $4; other += $4 }
  END {
    printf "ticks %d in KESTRN, %d elsewhere (%.3f ms a tick); by function:\n", own, other, 1000 / 1165.2
    for (f in ticks) printf "F %7d %s\n", ticks[f], f
    for (b in calls) if (b in stack) {
      k = split(calls[b], c, "@"); text = c[1]
      for (j = 2; j <= k; j++) { split(c[j], rest, " "); text = text callee(rest[1] + 0) substr(c[j], length(rest[1]) + 1) }
      printf "C %7d%s\n", stack[b], text
    }
  }
  function callee(a,  lo, hi, mid) {
    lo = 1; hi = n
    while (lo < hi) { mid = int((lo + hi + 1) / 2); if (at[mid] <= a) lo = mid; else hi = mid - 1 }
    return name[lo]
  }' >"$build/profile.txt"
head -n 1 "$build/profile.txt"
grep '^F' "$build/profile.txt" | sort -k2,2rn | head -n 30 | cut -c3- | c++filt | cut -c1-150
# A call's place by the line tables (llvm-addr2line takes the code for the data
# at the same offsets): its line, and the inlined function it stands in with
# the line that function was called from. Its ticks: those with its return
# address in a frame on the stack.
echo "the ticks under each call (what it calls, at what line, in what):"
grep '^C' "$build/profile.txt" | sort -k2,2rn | head -n 80 >"$build/calls.txt"
while read -r _ ticks place _; do
  at=${place%%->*}
  callee=$(c++filt <<<"${place#*->}" | sed 's/(.*//')
  where=$(llvm-dwarfdump --lookup=$((at - 1)) "$elf" | awk -F'"' '
    /DW_AT_abstract_origin/ { inlined = $2 }
    /DW_AT_call_file/ { n = split($2, p, "/"); file = p[n] }
    /DW_AT_call_line/ { gsub(/[^0-9]/, "", $0); call = file ":" $0 }
    /^Line info/ { split($0, q, "\x27"); n = split(q[2], p, "/"); split($0, r, "line "); split(r[2], l, ",")
                   line = p[n] ":" l[1] }
    END { printf "%s", line; if (inlined != "") printf " in %s from %s", inlined, call }')
  printf '%7d %s at %s\n' "$ticks" "$callee" "$(c++filt <<<"$where" | sed 's/([^)]*)//g')"
done <"$build/calls.txt" | cut -c1-200
# The run by part: the ticks under each call that RunKestrion's own frame made
# and the ticks of its own code, each by the chain of functions inlined at its
# place (llvm-symbolizer); what is left of the total (start, configuration,
# the code outside the procedure) is the rest.
read -r lo hi < <(llvm-nm -n --radix=d --defined-only "$elf" |
  awk '$2 ~ /^[tTwW]$/ { if (f) { print lo, $1 + 0; exit } } $3 ~ /RunKestrion/ && $2 ~ /^[tT]$/ { lo = $1 + 0; f = 1 }')
{
  grep '^C' "$build/profile.txt" |
    awk -v lo="$lo" -v hi="$hi" '{ split($3, p, "->"); a = p[1] + 0; if (a > lo && a < hi) print $2, a - 1 }'
  head -c 16384 "$build/KPROF.BIN" | od -An -v -tu2 -w2 |
    awk -v lo="$lo" -v hi="$hi" '$1 > 0 { a = (NR - 1) * 8; if (a + 8 > lo && a < hi) print $1, (a < lo ? lo : a) }'
} >"$build/parts_sites.txt"
cut -d' ' -f2 "$build/parts_sites.txt" | llvm-symbolizer --inlining -C -e "$elf" | awk '
  /^$/ { print chain; chain = ""; next }
  /^\// { n = split($0, p, "/"); chain = chain "@" p[n] " "; next }
  { gsub(/\(anonymous namespace\)::/, ""); sub(/\(.*/, ""); n = split($0, q, "::"); chain = chain q[n] }' |
  paste -d'|' "$build/parts_sites.txt" - >"$build/parts.txt"
# The installation's own lines: its set-aside loop, then its copy loop.
line_of() { grep -n -m1 -F "$1" src/run/rotation/screen_set.cpp | cut -d: -f1; }
aside_from=$(line_of 'SetAsideSearch search;')
aside_to=$(line_of 'SetAsideMatchingFiles(run, search, aside);')
copies_from=$(line_of 'PrintLine(run, {console_text::kMovingScreen});')
copies_to=$(line_of 'CopyScreenFile(run, copy, interpreter, tail);')
echo "by part of the run (ticks, emulated ms per file of $count):"
awk -F'|' -v total="$(awk 'NR == 1 { print $2 }' "$build/profile.txt")" -v files="$count" \
    -v af="$aside_from" -v at="$aside_to" -v cf="$copies_from" -v ct="$copies_to" '{
  own = 0
  if (match($2, /InstallScreenSet@screen_set.cpp:[0-9]+/)) own = substr($2, RSTART + 32, RLENGTH - 32) + 0
  split($1, f, " "); c = $2; part = "rest"
  if (c ~ /ListScreenSet/) part = "listing the set"
  else if (c ~ /PlanInstallation/) part = "planning"
  else if (c ~ /SetAsideMatchingFiles/ || (own >= af && own <= at)) part = "setting aside"
  else if (c ~ /FileExists|ProbeEntry/) part = "the check after each copy"
  else if (c ~ /RunCommand|CopyScreenFile/ || (own >= cf && own <= ct + 1)) part = "the copies"
  else if (c ~ /RemoveSetAside/) part = "removing the set-aside files"
  ticks[part] += f[1]; under += f[1]
} END {
  ticks["rest"] += total - under
  n = split("listing the set,planning,setting aside,the copies,the check after each copy,removing the set-aside files,rest", order, ",")
  for (i = 1; i <= n; i++)
    printf "  %-30s %5d %6.2f\n", order[i], ticks[order[i]], ticks[order[i]] * 1000 / 1165.2 / files
  printf "  %-30s %5d %6.2f\n", "total", total, total * 1000 / 1165.2 / files
}' "$build/parts.txt"
