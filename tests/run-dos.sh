#!/usr/bin/env bash
# Builds KESTRN.EXE for DOS and runs whole rotations with it in DOSBox 0.74
# (Debian's dosbox), whose COMMAND.COM (COMSPEC=Z:\COMMAND.COM) does the
# copying; with KESTRION_DOSBOX_X=1 also in DOSBox-X, a DOS of its own (the npm
# package "emulators" at the version tests/dos/package-lock.json pins, compiled
# to WebAssembly, headless under Node: tests/dos/run_dosbox_x.js). DOSBox-X is
# not run by default: that build crashes inside its WebAssembly code after a few
# thousand small writes to files, which the cases make (see the README).
#
# Each case gets a FAT floppy image of its own, made and read back with mtools,
# so that DOS sees real attributes (hidden, read-only); DOSBox's folder mounts
# show neither. One DOSBox start runs every case: a batch file mounts each
# image as C: in turn, runs KESTRN.EXE with its output redirected to a file on
# D: (a host folder) and records the exit code by an IF ERRORLEVEL chain. The
# outputs and the files left on the images are then compared byte for byte.
# Each emulator starts from its own copy of the images, and its checks are
# counted apart; the last line counts both.
# Needs: apt-get install -y cmake clang lld llvm g++-multilib dosbox mtools; for
# DOSBox-X also nodejs and npm.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== dos"
cmake --preset dos
cmake --build --preset dos

# DOSBox-X, installed once into the build tree by npm ci from the pinned lock
# file (which holds the package's integrity hash, checked by npm).
dosbox_x=build-dos/dosbox-x
dosbox_x_missing=
if [[ ${KESTRION_DOSBOX_X:-} != 1 ]]; then
  dosbox_x_missing="not asked for (KESTRION_DOSBOX_X=1 runs it)"
elif ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  dosbox_x_missing="node and npm are needed (apt-get install nodejs npm)"
elif ! cmp -s tests/dos/package-lock.json "$dosbox_x/package-lock.json" ||
     [[ ! -f $dosbox_x/node_modules/emulators/dist/emulators.js ]]; then
  rm -rf "$dosbox_x"
  mkdir -p "$dosbox_x"
  cp tests/dos/package.json tests/dos/package-lock.json "$dosbox_x/"
  (cd "$dosbox_x" && npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1) ||
    dosbox_x_missing="npm ci failed: $(tail -n 3 "$dosbox_x/npm.log")"
fi

export MTOOLS_SKIP_CHECK=1
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
# The cases are set up in $work, which DOSBox runs in; DOSBox-X gets a copy.
work=$top/dosbox
mkdir "$work" "$work/out"
cp build-dos/KESTRN.EXE "$work/out/KESTRN.EXE"
cp build-dos/SCRDUMP.COM "$work/out/SCRDUMP.COM"

# ---- what KESTRN prints
banner=$'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'
usage=$'\r\nKestrion  version 3.1\r\n(C) 2026 the Kestrion developers.  All rights reserved.\r\n\r\n\r\nUsage:\r\n\r\nkestrn config_filename\r\n\r\n     config_filename is the name of the configuration file.\r\n\r\n'
missing=$'Configuration file is missing.  Process aborted.\r\n'
moving=$'Now moving screen.\r\n'
updating=$'Now updating .CFG file.\r\n'
# completed N: a whole completed run that installed set N; general " N": the
# general handler's two lines for error N; failed " N": the banner and them.
completed() { printf '%s%s%sKestrion completed.  You are using screen #%s\r\n' "$banner" "$moving" "$updating" "$1"; }
general() { printf '%s has occurred.  Please inform Tobrin so that he\r\ncan make corrections to Kestrion.  Process aborted.\r\n' "$1"; }
failed() { printf '%s' "$banner"; general "$1"; }
# Command substitution drops the line ends that every text here ends with.
text() { "$@"; printf x; }

# ---- the images
image() { echo "$work/$1.img"; }
new_image() { mformat -i "$(image "$1")" -f 1440 -C ::; }
directory() { mmd -i "$(image "$1")" "::/$2"; }
# put CASE PATH BYTES [mattrib flags]
put() {
  printf '%s' "$3" >"$work/bytes"
  mcopy -o -i "$(image "$1")" "$work/bytes" "::/$2"
  if [[ $# -gt 3 ]]; then mattrib -i "$(image "$1")" "$4" "::/$2"; fi
}
# The names in a directory of the image, sorted, hidden ones too, one a line.
list() {
  mdir -i "$(image "$1")" -a -b "::/${2:-}" 2>/dev/null | sed -e 's#/$##' -e 's#.*/##' | LC_ALL=C sort |
    tr '\n' ' ' | sed 's/ $//'
}
content() { mtype -i "$(image "$1")" "::/$2" 2>/dev/null || printf '<none>'; printf x; }

# ---- the batch file that runs the cases
batch="$work/out/CASES.BAT"
: >"$batch"
line() { printf '%s\r\n' "$1" >>"$batch"; }
# Nothing but the programs writes on the screen.
line "@ECHO OFF"
# run CASE NAME ARGUMENTS...: one run of KESTRN on the case's image, its output
# in D:\NAME.OUT and its exit code in D:\NAME.RC. DOSBox opens a redirection
# even on a line whose IF is false, so each code is written on a line of its own.
# With screen=1 the screen is cleared first and written to D:\NAME.SCR after.
mounted=""
screen=""
run() {
  local case=$1 name=$2
  shift 2
  if [[ $mounted != "$case" ]]; then
    line "Z:"
    [[ -n $mounted ]] && line "IMGMOUNT -u C"
    # By a name relative to the folder the emulator runs in.
    line "IMGMOUNT C $case.img -t floppy${mount_options:+ $mount_options}"
    line "C:"
    # enter=DIR: the runs on this image start in that directory.
    [[ -n ${enter:-} ]] && line "CD $enter"
    mounted=$case
  fi
  [[ -n $screen ]] && line "CLS"
  line "D:\\KESTRN.EXE $* > D:\\$name.OUT"
  # Any code beyond the program's 0 to 3 is recorded as "4-255".
  for code in 4 3 2 1; do line "IF ERRORLEVEL $code GOTO ${name}_$code"; done
  line "ECHO 0 > D:\\$name.RC"
  line "GOTO ${name}_END"
  for code in 4 3 2 1; do
    line ":${name}_$code"
    if [[ $code == 4 ]]; then line "ECHO 4-255 > D:\\$name.RC"; else line "ECHO $code > D:\\$name.RC"; fi
    line "GOTO ${name}_END"
  done
  line ":${name}_END"
  [[ -n $screen ]] && line "D:\\SCRDUMP.COM D:\\$name.SCR"
  screen=""
}

failures=0
checks=0
expect_eq() {  # WHAT ACTUAL EXPECTED
  checks=$((checks + 1))
  if [[ "${2%x}" != "${3%x}" ]]; then
    echo "FAIL $1"
    echo "  actual:   $(printf '%s' "$2" | od -An -c | tr -s ' ' | head -c 600)"
    echo "  expected: $(printf '%s' "$3" | od -An -c | tr -s ' ' | head -c 600)"
    failures=$((failures + 1))
  fi
}
expect_run() {  # NAME EXIT_CODE OUTPUT
  local out rc
  out=$(cat "$work/out/$1.OUT" 2>/dev/null; printf x)
  rc=$({ tr -d '\r\n ' <"$work/out/$1.RC"; } 2>/dev/null || echo none)
  expect_eq "$1: output" "$out" "$3"
  expect_eq "$1: exit code" "$rc" "$2"
}

# ---- the cases: set up, then run, then (below) checked
typical_config=$'C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\r\n3\r\n'
new_image typical
directory typical SHOW
directory typical SHOW/SETS
put typical SHOW/SETS/3.ANS $'three ans\e[0m'
put typical SHOW/SETS/3.ASC 'three asc'
put typical SHOW/SETS/4.ANS 'four ans'
put typical KESTRN.CFG "$typical_config"
run typical TYPICAL "  KESTRN.CFG"
run typical TYPICAL2 KESTRN.CFG

# The worked example, with the target base in capitals and in small letters.
worked_name() { [[ $1 == upper ]] && echo WORKEDU || echo WORKEDL; }
for variant in upper lower; do
  base='C:\X\LOGO'
  [[ $variant == lower ]] && base='c:\x\logo'
  new_image "worked_$variant"
  directory "worked_$variant" SETS
  directory "worked_$variant" X
  put "worked_$variant" SETS/2.ANS '2 ans'
  put "worked_$variant" SETS/20.ANS '20 ans'
  put "worked_$variant" SETS/2.ASC '2 asc'
  put "worked_$variant" SETS/2.BAK '2 bak' +h
  put "worked_$variant" SETS/2 '2 bare'
  put "worked_$variant" X/LOGO.ANS 'old ans'
  put "worked_$variant" X/LOGO.TXT 'old txt'
  put "worked_$variant" X/LOGO 'old bare'
  put "worked_$variant" X/LOGO2.ANS 'logo2'
  put "worked_$variant" KESTRN.CFG "$base"$'\r\nC:\\SETS\\\r\n2\r\n'
  run "worked_$variant" "$(worked_name "$variant")" KESTRN.CFG
done

new_image empty
run empty USAGE
run empty HELP '/?'
run empty MISSING MISSING.CFG
screen=1
run empty SERIAL COM1:

# DOS gives the texts one 64 KB segment: a line of 32,751 bytes does not fit
# while it is read, and the run ends as an untrapped error, at no place of the
# program's own, with the configuration untouched.
overlong_config=$(printf 'L%.0s' $(seq 32751))
new_image overlong
put overlong KESTRN.CFG "$overlong_config"
screen=1
run overlong OVERLONG KESTRN.CFG

new_image set255
directory set255 SETS
directory set255 T
for i in $(seq 0 254); do put set255 "SETS/1.$i" "$i"; done
put set255 T/NOW.OLD old
put set255 KESTRN.CFG $'C:\\T\\NOW\r\nC:\\SETS\\\r\n1\r\n'
run set255 SET255 KESTRN.CFG

new_image set256
directory set256 SETS
for i in $(seq 0 254); do put set256 "SETS/1.$i" "$i"; done
put set256 SETS/1.XYZ 'one too many'
put set256 NOW.OLD old
put set256 KESTRN.CFG $'C:\\NOW\r\nC:\\SETS\\\r\n1\r\n'
run set256 SET256 KESTRN.CFG

plain_config=$'C:\\NOW\r\nC:\\SETS\\\r\n1\r\n'
new_image nocomspec
directory nocomspec SETS
put nocomspec SETS/1.ANS new
put nocomspec NOW.ANS old
put nocomspec KESTRN.CFG "$plain_config"
line "SET COMSPEC="
run nocomspec NOCOMSPC KESTRN.CFG
line "SET COMSPEC=Z:\\COMMAND.COM"

new_image readonly
directory readonly SETS
put readonly SETS/1.ANS new
put readonly NOW.ANS 'old ans'
put readonly NOW.TXT 'old txt' +r
put readonly KESTRN.CFG "$plain_config"
run readonly READONLY KESTRN.CFG

# A hidden file where a copy would land: COMMAND.COM could not replace it, so
# nothing is deleted.
new_image hidden
directory hidden SETS
put hidden SETS/1.ANS new
put hidden SETS/1.TXT 'new txt'
put hidden NOW.ANS 'old ans'
put hidden NOW.TXT 'hidden txt' +h
put hidden KESTRN.CFG "$plain_config"
run hidden HIDDEN KESTRN.CFG

rocfg_config=$'C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\nfourth line\r\n'
new_image rocfg
directory rocfg SHOW
directory rocfg SHOW/SETS
put rocfg SHOW/SETS/1.ANS one
put rocfg KESTRN.CFG "$rocfg_config" +r
run rocfg ROCFG KESTRN.CFG

# A copy command longer than COMMAND.COM's 124 bytes is refused before anything
# is deleted.
deep='D2345678\D2345678\D2345678\D2345678\D2345678\D2345678'
long_config="C:\\$deep\\NOW"$'\r\n'"C:\\$deep\\"$'\r\n1\r\n'
new_image long
path=""
for part in ${deep//\\/ }; do path="$path/$part"; directory long "${path#/}"; done
put long "${deep//\\//}/1.ANS" new
put long "${deep//\\//}/NOW.ANS" old
put long KESTRN.CFG "$long_config"
run long LONG KESTRN.CFG

# The advance, for every kind of number, with the next set present.
advances=(
  "7|8" " 7|8" "07|8" "7x|8" "x7|1" "2.5|3" "3.5|5" "-4|-3" "-1|0" "32767|-32768" "40000|1"
  "1E3|1001" "|2" " |1" "&H10|17" "32767.5|1" "-32768.5|-32767"
)
for i in "${!advances[@]}"; do
  before=${advances[$i]%|*}
  next=${advances[$i]#*|}
  new_image "advance$i"
  directory "advance$i" SETS
  put "advance$i" "SETS/$next.ANS" x
  put "advance$i" KESTRN.CFG "C:\\NOW"$'\r\nC:\\SETS\\\r\n'"$before"$'\r\n'
  run "advance$i" "ADV$i" KESTRN.CFG
done

# What COMMAND.COM would misread, and what is not an interpreter, is found
# before anything is deleted.
refusals=(
  "C:\\X+Y\\NOW|Z:\\COMMAND.COM| 5"
  "C:\\NOW|C:\\NOPROG.EXE| 53"
  "C:\\NOW|C:\\NODIR\\PROG.EXE| 76"
  "C:\\NOW|C:\\SETS| 75"
  "C:\\SETS\\1|Z:\\COMMAND.COM| 75"
  "C:\\X\\..\\SETS\\1|Z:\\COMMAND.COM| 75"
  "C:\\NOW|NUL| 75"
  "C:\\NOW|C:\\SETS\\1.ANS| 51"
  "C:\\KESTRN|Z:\\COMMAND.COM| 75"
  "C:\\SETS\\2|Z:\\COMMAND.COM| 75"
  "C:\\X\\..\\SETS\\2|Z:\\COMMAND.COM| 75"
)
for i in "${!refusals[@]}"; do
  IFS='|' read -r target interpreter number <<<"${refusals[$i]}"
  new_image "refusal$i"
  directory "refusal$i" SETS
  directory "refusal$i" X
  put "refusal$i" SETS/1.ANS new
  put "refusal$i" SETS/2.ANS two
  put "refusal$i" NOW.ANS old
  put "refusal$i" KESTRN.CFG "$target"$'\r\nC:\\SETS\\\r\n1\r\n'
  line "SET COMSPEC=$interpreter"
  run "refusal$i" "REF$i" KESTRN.CFG
  line "SET COMSPEC=Z:\\COMMAND.COM"
done

# A copy that fails (KESTRN itself as the interpreter: a command line of two
# words is its usage screen, exit code 3) puts the old screen back.
new_image badcopy
directory badcopy SETS
put badcopy SETS/1.ANS new
put badcopy NOW.ANS 'old ans'
put badcopy NOW.TXT 'old txt'
put badcopy KESTRN.CFG "$plain_config"
line "SET COMSPEC=D:\\KESTRN.EXE"
run badcopy BADCOPY KESTRN.CFG
line "SET COMSPEC=Z:\\COMMAND.COM"

# What a killed run left set aside, hidden or not yet, goes once a run installs.
new_image leftover
directory leftover SETS
put leftover SETS/1.ANS new
put leftover NOW.ANS old
put leftover '~KS00007.OLD' 'old asc' +h
put leftover '~KS00008.OLD' 'old txt'
put leftover KESTRN.CFG "$plain_config"
run leftover LEFTOVER KESTRN.CFG

# fill_root CASE COUNT: that many empty files in the image's root, whose 224
# entries are then all taken with the case's own.
fill_root() {
  local i fill=$work/fill
  mkdir "$fill"
  for i in $(seq 1 "$2"); do : >"$fill/$(printf 'F%03d.DAT' "$i")"; done
  mcopy -i "$(image "$1")" "$fill"/* ::/
  rm -r "$fill"
}

# A configuration named without a directory is replaced in the current
# directory, not in the drive's root, which is full here.
relative_config=$'C:\\BBS\\NOW\r\nC:\\BBS\\SETS\\\r\n1\r\n'
new_image relroot
directory relroot BBS
directory relroot BBS/SETS
put relroot BBS/SETS/1.ANS one
put relroot BBS/SETS/2.ANS two
put relroot BBS/SETS/3.ANS three
put relroot BBS/KESTRN.CFG "$relative_config"
fill_root relroot 223
enter='\BBS'
run relroot RELROOT KESTRN.CFG
run relroot RELROOT2 C:KESTRN.CFG
enter=

# DOS 2 has no 5Ah: the configuration is written over its old bytes, which
# needs no new entry in its full directory, and the rotation goes on. DOS 5
# needs one and keeps the old configuration.
full_config=$'C:\\T\\NOW\r\nC:\\SETS\\\r\n1\r\n'
for version in 2 5; do
  new_image "full$version"
  directory "full$version" SETS
  directory "full$version" T
  put "full$version" SETS/1.ANS one
  put "full$version" SETS/2.ANS two
  put "full$version" SETS/3.ANS three
  put "full$version" KESTRN.CFG "$full_config"
  fill_root "full$version" 221
done
line "VER SET 2 11"
run full2 FULL2 KESTRN.CFG
run full2 FULL2B KESTRN.CFG
line "VER SET 5 0"
run full5 FULL5 KESTRN.CFG

# A run killed between the delete of the old configuration and the rename of
# its replacement leaves that replacement alone, hidden and system, under the
# name made of the configuration's (KESTRN.CFG: XRFGEA.PST). The next run on
# that configuration puts it in place, when it holds three whole lines, and
# rotates on; a run on another configuration of the directory never takes it,
# and removes only its own leftover (ABQR6.PST, cut short). A name without a
# file beside a replacement cut short (GONE.CFG: TBAR.PST) stays missing.
restore_config=$'C:\\NOW\r\nC:\\SETS\\\r\n2\r\n'
node_config=$'C:\\NODE\r\nC:\\SETS\\\r\n1\r\n'
new_image restore
directory restore SETS
put restore SETS/1.ANS one
put restore SETS/2.ANS two
put restore SETS/3.ANS three
put restore NODE1.CFG "$node_config"
put restore XRFGEA.PST "$restore_config"
put restore ABQR6.PST $'C:\\NODE\r\nC:'
put restore TBAR.PST $'C:\\NOW\r\nC:\\SETS\\\r\n'
for left in XRFGEA.PST ABQR6.PST TBAR.PST; do mattrib -i "$(image restore)" +h +s "::/$left"; done
run restore RESTORE1 NODE1.CFG
run restore RESTORE2 KESTRN.CFG
run restore RESTORE3 KESTRN.CFG
run restore RESTORE4 GONE.CFG

# ---- cases that only DOSBox-X can show, in a batch file of their own: a disk
# mounted write-protected, which DOS reports through the critical-error
# handler, and a full disk, which DOSBox 0.74's copy fills with a part of the
# file while it reports success.
batch="$work/out/XCASES.BAT"
: >"$batch"
line "@ECHO OFF"

# fill_leaving CASE CLUSTERS: a file takes all of the image's free space but
# that many clusters of 512 bytes.
fill_leaving() {
  local free
  free=$(mdir -i "$(image "$1")" :: | sed -n 's/ bytes free//p' | tr -d ' ')
  head -c $((free - $2 * 512)) /dev/zero >"$work/bytes"
  mcopy -o -i "$(image "$1")" "$work/bytes" ::/FILL.DAT
}

# A write-protected disk: nothing to install (no set 7), so the first write is
# the rewrite's, refused by the critical-error handler's "fail".
rodisk_config=$'C:\\NOW\r\nC:\\SETS\\\r\n7\r\n'
new_image rodisk
directory rodisk SETS
put rodisk SETS/1.ANS one
put rodisk NOW.ANS old
put rodisk KESTRN.CFG "$rodisk_config"
mount_options=-ro
run rodisk RODISK KESTRN.CFG
mount_options=

# A disk that fills during the copy: 8 clusters to copy where 2 are free (the
# installed screen, set aside, keeps its own).
new_image fullcopy
directory fullcopy SETS
put fullcopy SETS/1.ANS "$(head -c 4000 /dev/zero | tr '\0' 'c')"
put fullcopy NOW.ANS old
put fullcopy KESTRN.CFG "$plain_config"
fill_leaving fullcopy 2
run fullcopy FULLCOPY KESTRN.CFG

# A disk that fills during the rewrite: the copy takes the last 2 clusters.
new_image fullcfg
directory fullcfg SETS
put fullcfg SETS/1.ANS "$(head -c 1000 /dev/zero | tr '\0' 'f')"
put fullcfg KESTRN.CFG "$plain_config"
fill_leaving fullcfg 2
run fullcfg FULLCFG KESTRN.CFG

# The last file written: DOSBox-X's runner waits for it.
line "Z:"
line "ECHO done> D:\\DONE.TXT"
rm -f "$work/bytes"

# ---- the emulators, headless, each on its own copy of the images
conf() {  # the configuration, then the autoexec's last lines
  printf '[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n'
  printf '[autoexec]\nmount d out\nZ:\ncall D:\\CASES.BAT\n%s\n' "$1"
}
cp -a "$work" "$top/dosbox-x"
conf exit >"$top/dosbox.conf"
conf 'call D:\XCASES.BAT' >"$top/dosbox-x.conf"

start=$(date +%s)
dosbox_failed=
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
   dosbox -conf "$top/dosbox.conf" -noconsole >"$top/dosbox.log" 2>&1) ||
  { echo "DOSBox failed:"; cat "$top/dosbox.log"; dosbox_failed=1; }
echo "DOSBox 0.74 ran the cases in $(( $(date +%s) - start )) s"

# DOSBox-X now and then crashes inside its WebAssembly code at a start (about
# one start in ninety): such a run is tried once more from fresh copies, and
# then counted as failed, never as passed.
dosbox_x_failed=
if [[ -z $dosbox_x_missing ]]; then
  cp -a "$top/dosbox-x" "$top/dosbox-x.fresh"
  for try in 1 2; do
    start=$(date +%s)
    status=0
    timeout 180 node tests/dos/run_dosbox_x.js "$dosbox_x/node_modules/emulators/dist" \
      "$top/dosbox-x" "$top/dosbox-x.conf" out/DONE.TXT 150 >"$top/dosbox-x.log" 2>&1 || status=$?
    if ((status == 0)); then
      echo "DOSBox-X ran the cases in $(( $(date +%s) - start )) s"
      dosbox_x_failed=
      break
    fi
    echo "DOSBox-X failed (try $try, exit code $status):"
    tail -n 5 "$top/dosbox-x.log"
    dosbox_x_failed=1
    rm -rf "$top/dosbox-x"
    cp -a "$top/dosbox-x.fresh" "$top/dosbox-x"
  done
fi

# ---- the checks, once for each emulator's images and outputs
check_cases() {
expect_run TYPICAL 0 "$(text completed 3)"
expect_run TYPICAL2 0 "$(text completed 4)"
expect_eq "typical: configuration" "$(content typical KESTRN.CFG)" $'C:\\SHOW\\NOW\r\nC:\\SHOW\\SETS\\\r\n1\r\n'
expect_eq "typical: SHOW" "$(list typical SHOW)" "NOW.ANS SETS"
expect_eq "typical: NOW.ANS" "$(content typical SHOW/NOW.ANS)" 'four ans'
expect_eq "typical: root" "$(list typical)" "KESTRN.CFG SHOW"

for variant in upper lower; do
  base=LOGO
  expect_run "$(worked_name "$variant")" 0 "$(text completed 2)"
  expect_eq "worked $variant: X" "$(list "worked_$variant" X)" "$base $base.ANS $base.ASC LOGO2.ANS"
  expect_eq "worked $variant: LOGO.ANS" "$(content "worked_$variant" X/LOGO.ANS)" '2 ans'
  expect_eq "worked $variant: LOGO.ASC" "$(content "worked_$variant" X/LOGO.ASC)" '2 asc'
  expect_eq "worked $variant: LOGO" "$(content "worked_$variant" X/LOGO)" '2 bare'
  expect_eq "worked $variant: LOGO2.ANS" "$(content "worked_$variant" X/LOGO2.ANS)" 'logo2'
  expect_eq "worked $variant: 2.BAK" "$(content "worked_$variant" SETS/2.BAK)" '2 bak'
  written='C:\X\LOGO'
  [[ $variant == lower ]] && written='c:\x\logo'
  expect_eq "worked $variant: configuration" "$(content "worked_$variant" KESTRN.CFG)" \
    "$written"$'\r\nC:\\SETS\\\r\n1\r\n'
done

expect_run USAGE 3 "$usage"
expect_run HELP 0 "$usage"
expect_run MISSING 2 "$banner$missing"
# The report goes to the screen through the BIOS, never into the output.
expect_run SERIAL 0 "$banner"
# The screen's first row: the report in light grey on black (attribute 07h),
# then the blanks of the cleared screen.
expect_screen() {  # NAME REPORT
  local row expected_row
  row=$(head -c 160 "$work/out/$1.SCR" 2>/dev/null | od -An -v -tx1 | tr -d ' \n' || true)
  expected_row=$(printf '%-80s' "$2" | od -An -v -tx1 | tr -s ' \n' ' ' |
    sed 's/ \([0-9a-f][0-9a-f]\)/\107/g' | tr -d ' ')
  expect_eq "$1: the report on the screen" "$row" "$expected_row"
}
expect_screen SERIAL 'Error 244 at pgm-ctr: 416'
expect_run OVERLONG 0 "$banner"
expect_screen OVERLONG 'Error 7 at pgm-ctr: 0'
expect_eq "overlong: configuration" "$(content overlong KESTRN.CFG)" "$overlong_config"
expect_eq "overlong: root" "$(list overlong)" "KESTRN.CFG"
expect_eq "empty: nothing made" "$(list empty)" ""

expect_run SET255 0 "$(text completed 1)"
expect_eq "set255: installed" "$(list set255 T | wc -w)" 255
expect_eq "set255: NOW.254" "$(content set255 T/NOW.254)" 254
expect_eq "set255: NOW.OLD" "$(content set255 T/NOW.OLD)" '<none>'
expect_run SET256 1 "$(text failed ' 14')"
expect_eq "set256: nothing deleted" "$(content set256 NOW.OLD)" old

expect_run NOCOMSPC 1 "$(text failed ' 5')"
expect_eq "nocomspec: kept" "$(content nocomspec NOW.ANS)" old
expect_eq "nocomspec: configuration" "$(content nocomspec KESTRN.CFG)" "$plain_config"

expect_run READONLY 1 "$(text failed ' 75')"
expect_eq "readonly: NOW.ANS kept" "$(content readonly NOW.ANS)" 'old ans'
expect_eq "readonly: NOW.TXT kept" "$(content readonly NOW.TXT)" 'old txt'
expect_eq "readonly: configuration" "$(content readonly KESTRN.CFG)" "$plain_config"
expect_run HIDDEN 1 "$(text failed ' 75')"
expect_eq "hidden: NOW.ANS kept" "$(content hidden NOW.ANS)" 'old ans'
expect_eq "hidden: NOW.TXT kept" "$(content hidden NOW.TXT)" 'hidden txt'
expect_eq "hidden: configuration" "$(content hidden KESTRN.CFG)" "$plain_config"

expect_run ROCFG 1 "$banner$moving$updating$(text general ' 75')"
expect_eq "rocfg: configuration" "$(content rocfg KESTRN.CFG)" "$rocfg_config"
expect_eq "rocfg: installed" "$(content rocfg SHOW/NOW.ANS)" one
expect_eq "rocfg: root" "$(list rocfg)" "KESTRN.CFG SHOW"

expect_run LONG 1 "$(text failed ' 5')"
expect_eq "long: kept" "$(content long "${deep//\\//}/NOW.ANS")" old
expect_eq "long: configuration" "$(content long KESTRN.CFG)" "$long_config"

for i in "${!advances[@]}"; do
  before=${advances[$i]%|*}
  next=${advances[$i]#*|}
  expect_run "ADV$i" 0 "$(text completed "${before:-1}")"
  expect_eq "advance from \"$before\": configuration" "$(content "advance$i" KESTRN.CFG)" \
    "C:\\NOW"$'\r\nC:\\SETS\\\r\n'"$next"$'\r\n'
done

for i in "${!refusals[@]}"; do
  IFS='|' read -r target interpreter number <<<"${refusals[$i]}"
  expect_run "REF$i" 1 "$(text failed "$number")"
  expect_eq "refusal $i: kept" "$(content "refusal$i" NOW.ANS)" old
  expect_eq "refusal $i: the set" "$(content "refusal$i" SETS/1.ANS)" new
  expect_eq "refusal $i: configuration" "$(content "refusal$i" KESTRN.CFG)" \
    "$target"$'\r\nC:\\SETS\\\r\n1\r\n'
  expect_eq "refusal $i: root" "$(list "refusal$i")" "KESTRN.CFG NOW.ANS SETS X"
  expect_eq "refusal $i: another set" "$(content "refusal$i" SETS/2.ANS)" two
done

  expect_run BADCOPY 1 "$(printf '%s%s%s' "$banner" "$moving" "$usage"; general ' 75'; printf x)"
  expect_eq "badcopy: root" "$(list badcopy)" "KESTRN.CFG NOW.ANS NOW.TXT SETS"
  expect_eq "badcopy: NOW.ANS" "$(content badcopy NOW.ANS)" 'old ans'
  expect_eq "badcopy: NOW.TXT" "$(content badcopy NOW.TXT)" 'old txt'
  expect_eq "badcopy: not hidden" "$(mattrib -i "$(image badcopy)" ::/NOW.TXT | tr -d ' ' | cut -c1-2)" "A:"
  expect_eq "badcopy: configuration" "$(content badcopy KESTRN.CFG)" "$plain_config"

  expect_run LEFTOVER 0 "$(text completed 1)"
  expect_eq "leftover: root" "$(list leftover)" "KESTRN.CFG NOW.ANS SETS"
  expect_eq "leftover: NOW.ANS" "$(content leftover NOW.ANS)" new

  expect_run RELROOT 0 "$(text completed 1)"
  expect_run RELROOT2 0 "$(text completed 2)"
  expect_eq "relroot: configuration" "$(content relroot BBS/KESTRN.CFG)" "${relative_config%1$'\r\n'}3"$'\r\n'
  expect_eq "relroot: BBS" "$(list relroot BBS)" "KESTRN.CFG NOW.ANS SETS"
  expect_eq "relroot: NOW.ANS" "$(content relroot BBS/NOW.ANS)" two
  expect_eq "relroot: root" "$(list relroot | wc -w)" 224

  expect_run FULL2 0 "$(text completed 1)"
  expect_run FULL2B 0 "$(text completed 2)"
  expect_eq "full2: configuration" "$(content full2 KESTRN.CFG)" "${full_config%1$'\r\n'}3"$'\r\n'
  expect_eq "full2: T" "$(list full2 T)" "NOW.ANS"
  expect_eq "full2: NOW.ANS" "$(content full2 T/NOW.ANS)" two
  expect_eq "full2: root" "$(list full2 | wc -w)" 224
  expect_run FULL5 1 "$banner$moving$updating$(text general ' 53')"
  expect_eq "full5: configuration" "$(content full5 KESTRN.CFG)" "$full_config"
  expect_eq "full5: NOW.ANS" "$(content full5 T/NOW.ANS)" one
  expect_eq "full5: root" "$(list full5 | wc -w)" 224

  expect_run RESTORE1 0 "$(text completed 1)"
  expect_run RESTORE2 0 "$(text completed 2)"
  expect_run RESTORE3 0 "$(text completed 3)"
  expect_run RESTORE4 2 "$banner$missing"
  expect_eq "restore: configuration" "$(content restore KESTRN.CFG)" "${restore_config%2$'\r\n'}1"$'\r\n'
  expect_eq "restore: NOW.ANS" "$(content restore NOW.ANS)" three
  expect_eq "restore: other configuration" "$(content restore NODE1.CFG)" "${node_config%1$'\r\n'}2"$'\r\n'
  expect_eq "restore: NODE.ANS" "$(content restore NODE.ANS)" one
  expect_eq "restore: root" "$(list restore)" "KESTRN.CFG NODE.ANS NODE1.CFG NOW.ANS SETS TBAR.PST"
  expect_eq "restore: left alone" "$(content restore TBAR.PST)" $'C:\\NOW\r\nC:\\SETS\\\r\nx'
}

check_dosbox_x_cases() {
  # Write-protected: DOS's critical error, answered "fail", is error 70, and
  # nothing on the disk changed.
  expect_run RODISK 1 "$banner$moving$updating$(text general ' 70')"
  expect_eq "rodisk: configuration" "$(content rodisk KESTRN.CFG)" "$rodisk_config"
  expect_eq "rodisk: root" "$(list rodisk)" "KESTRN.CFG NOW.ANS SETS"
  expect_eq "rodisk: NOW.ANS" "$(content rodisk NOW.ANS)" old
  # Full during the copy: no partial screen is taken for a whole one, and the
  # old one is put back.
  expect_run FULLCOPY 1 "$banner$moving$(text general ' 75')"
  expect_eq "fullcopy: configuration" "$(content fullcopy KESTRN.CFG)" "$plain_config"
  expect_eq "fullcopy: root" "$(list fullcopy)" "FILL.DAT KESTRN.CFG NOW.ANS SETS"
  expect_eq "fullcopy: NOW.ANS" "$(content fullcopy NOW.ANS)" old
  # Full during the rewrite: the screen is installed, the configuration whole.
  expect_run FULLCFG 1 "$banner$moving$updating$(text general ' 61')"
  expect_eq "fullcfg: configuration" "$(content fullcfg KESTRN.CFG)" "$plain_config"
  expect_eq "fullcfg: NOW.ANS" "$(content fullcfg NOW.ANS)" "$(head -c 1000 /dev/zero | tr '\0' 'f'; printf x)"
  expect_eq "fullcfg: root" "$(list fullcfg)" "FILL.DAT KESTRN.CFG NOW.ANS SETS"
}

# check_emulator NAME FOLDER FAILED [MORE_CHECKS]: the checks on that
# emulator's copy, its own line, and one failure more for an emulator that did
# not run.
all_checks=0
all_failures=0
check_emulator() {
  work=$2
  checks=0
  failures=0
  check_cases
  [[ -z ${4:-} ]] || "$4"
  if [[ -n $3 ]]; then failures=$((failures + 1)); checks=$((checks + 1)); fi
  echo "dos in $1: $((checks - failures)) checks passed, $failures failed"
  all_checks=$((all_checks + checks))
  all_failures=$((all_failures + failures))
}
check_emulator "DOSBox 0.74" "$top/dosbox" "$dosbox_failed"
if [[ -n $dosbox_x_missing ]]; then
  echo "dos in DOSBox-X: not run: $dosbox_x_missing"
else
  check_emulator "DOSBox-X" "$top/dosbox-x" "$dosbox_x_failed" check_dosbox_x_cases
fi

[[ -n ${KESTRION_DOS_KEEP:-} ]] && cp -r "$top" "$KESTRION_DOS_KEEP"
echo "dos: $((all_checks - all_failures)) checks passed, $all_failures failed"
[[ $all_failures -eq 0 ]]
