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

# The code has one 64 KB segment (the link fails past it). A branch learns it
# is near while 2 KB are still free: more than a change of the usual size
# (1-2 KB) takes, so the branch that crosses the line still links and can
# measure what to take out, rather than meeting a link that fails.
code_limit=$((0x10000 - 0x800))
code_size=$(llvm-size -A build-dos/kestrn.elf | awk '$1 == ".text" { print $2 }')
code_room_failed=
if [[ -z $code_size ]]; then
  echo "FAIL code size: llvm-size -A shows no .text in build-dos/kestrn.elf"
  code_room_failed=1
elif ((code_size > code_limit)); then
  printf 'FAIL code size: KESTRN.EXE has 0x%X bytes of code, over 0x%X (2 KB below its 64 KB segment): make room in the DOS build\n' \
    "$code_size" "$code_limit"
  code_room_failed=1
else
  printf 'dos: 0x%X bytes of code, 0x%X to spare below 0x%X\n' "$code_size" $((code_limit - code_size)) "$code_limit"
fi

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
cp build-dos/TAILREC.COM "$work/out/TAILREC.COM"

# ---- what KESTRN prints
banner=$'Kestrion  version 3.1\r\nCopyright (C) 2026 the Kestrion developers.\r\n'
usage=$'\r\nKestrion  version 3.1\r\n(C) 2026 the Kestrion developers.  All rights reserved.\r\n\r\n\r\nUsage:\r\n\r\nkestrn config_filename\r\nkestrn --check config_filename\r\n\r\n     config_filename is the name of the configuration file.\r\n     --check shows what a run would do, and changes nothing.\r\n\r\n'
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

# A good board checked: the plan, each line within 80 columns (the copy
# commands go on in lines of their own), and nothing on the disk changed; the
# same board checked and then run, which does what the plan says.
deep3='D2345678\D2345678\D2345678'
checked_config="C:\\$deep3\\NOW"$'\r\n'"C:\\$deep3\\SETS"$'\r\n1\r\n'
for name in checked checkrun; do
  new_image "$name"
  path=""
  for part in ${deep3//\\/ } SETS; do path="$path/$part"; directory "$name" "${path#/}"; done
  put "$name" "${deep3//\\//}/SETS/1.ANS" 'one ans'
  put "$name" "${deep3//\\//}/SETS/1.ASC" 'one asc'
  put "$name" "${deep3//\\//}/SETS/2.ANS" 'two ans'
  put "$name" "${deep3//\\//}/NOW.ANS" 'old ans'
  put "$name" "${deep3//\\//}/NOW.TXT" 'old txt'
  put "$name" KESTRN.CFG "$checked_config"
done
run checked CHECKED --check KESTRN.CFG
run checkrun CHECKRN1 /CHECK KESTRN.CFG
run checkrun CHECKRN2 KESTRN.CFG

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
run empty CMISSING --check MISSING.CFG
run empty CUSAGE --check
run empty CUSAGE2 /CHECK MISSING.CFG MISSING.CFG
screen=1
run empty SERIAL COM1:
screen=1
run empty CSERIAL --check COM1:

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
run set256 CSET256 --check KESTRN.CFG
run set256 SET256 KESTRN.CFG

plain_config=$'C:\\NOW\r\nC:\\SETS\\\r\n1\r\n'
new_image nocomspec
directory nocomspec SETS
put nocomspec SETS/1.ANS new
put nocomspec NOW.ANS old
put nocomspec KESTRN.CFG "$plain_config"
line "SET COMSPEC="
run nocomspec CNOCOMSP --check KESTRN.CFG
run nocomspec NOCOMSPC KESTRN.CFG
line "SET COMSPEC=Z:\\COMMAND.COM"

new_image readonly
directory readonly SETS
put readonly SETS/1.ANS new
put readonly NOW.ANS 'old ans'
put readonly NOW.TXT 'old txt' +r
put readonly KESTRN.CFG "$plain_config"
run readonly CREADONL --check KESTRN.CFG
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
run hidden CHIDDEN /check KESTRN.CFG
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
run long CLONG --check KESTRN.CFG
run long LONG KESTRN.CFG

# At COMMAND.COM's limit: a copy command of exactly 124 bytes is taken and
# copied by DOSBox's shell; one of 125 is refused before anything is deleted.
edge='D2345678\D2345678\D2345678\D2345678\D2345678'
edge_configs=("C:\\$edge\\A\\NOW"$'\r\n'"C:\\$edge\\A\\"$'\r\n1\r\n'
              "C:\\$edge\\A\\NOW"$'\r\n'"C:\\$edge\\AB\\"$'\r\n1\r\n')
for i in 0 1; do
  new_image "edge$i"
  path=""
  for part in ${edge//\\/ } A AB; do
    path="$path/$part"
    [[ $part == AB ]] && path="${path%/A/AB}/AB"
    directory "edge$i" "${path#/}"
  done
  put "edge$i" "${edge//\\//}/A/NOW.ANS" old
  put "edge$i" "${edge//\\//}/$([[ $i == 0 ]] && echo A || echo AB)/1.ANS" new
  put "edge$i" KESTRN.CFG "${edge_configs[$i]}"
  run "edge$i" "EDGE$i" KESTRN.CFG
done

# A hidden, a system, and a hidden system configuration are rewritten, and keep
# what they are, their attributes as mattrib shows them before the run. Only
# DOSBox-X shows the attributes: DOSBox 0.74 sets none (its 4301h changes
# nothing, and its 5Ah makes a file without any).
declare -A config_attributes
for attributes in h s hs; do
  new_image "cfgattr_$attributes"
  directory "cfgattr_$attributes" SETS
  put "cfgattr_$attributes" SETS/1.ANS new
  put "cfgattr_$attributes" SETS/2.ANS two
  put "cfgattr_$attributes" KESTRN.CFG "$plain_config"
  for flag in $(echo "$attributes" | sed 's/./& /g'); do
    mattrib -i "$(image "cfgattr_$attributes")" "+$flag" ::/KESTRN.CFG
  done
  config_attributes[$attributes]=$(mattrib -i "$(image "cfgattr_$attributes")" ::/KESTRN.CFG)
  run "cfgattr_$attributes" "CFGA${attributes^^}" KESTRN.CFG
done

# What the interpreter is given and what it finds answering a critical error:
# TAILREC.COM records its command tail with the CR after it, and the answers
# of the handler it inherits from KESTRN, on DOS 5 and on DOS 3.0 (which
# knows no "fail").
for version in 5 3; do
  new_image "tail$version"
  directory "tail$version" SETS
  put "tail$version" SETS/1.ANS new
  put "tail$version" NOW.ANS old
  put "tail$version" KESTRN.CFG "$plain_config"
done
line "SET COMSPEC=D:\\TAILREC.COM"
run tail5 TAIL5 KESTRN.CFG
line "VER SET 3 0"
run tail3 TAIL3 KESTRN.CFG
line "VER SET 5 0"
line "SET COMSPEC=Z:\\COMMAND.COM"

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
  run "refusal$i" "CREF$i" /CHECK KESTRN.CFG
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

# A "/" in line 1 or 2, which DOS's file calls take, is written "\" in the
# copies, never as a switch to COMMAND.COM: the rotation goes on.
slash_configs=($'C:/SETS\r\n' $'C:\\SETS/\r\n' $'C:/SETS/\r\n')
slash_targets=('C:\NOW' 'C:\NOW' 'C:/NOW')
for i in "${!slash_configs[@]}"; do
  new_image "slash$i"
  directory "slash$i" SETS
  put "slash$i" SETS/1.ANS one
  put "slash$i" SETS/1.ASC 'one asc'
  put "slash$i" SETS/2.ANS two
  put "slash$i" NOW.ANS old
  put "slash$i" KESTRN.CFG "${slash_targets[$i]}"$'\r\n'"${slash_configs[$i]}"$'1\r\n'
  run "slash$i" "SLASH$i" KESTRN.CFG
  run "slash$i" "SLASH${i}B" KESTRN.CFG
done

# A target base longer than 8.3 is what DOS makes of it, WELCOMES, run after run.
longbase_config=$'C:\\BBS\\WELCOMESCREEN\r\nC:\\SETS\\\r\n'
new_image longbase
directory longbase SETS
directory longbase BBS
put longbase SETS/1.ANS 'one ans'
put longbase SETS/1.ASC 'one asc'
put longbase SETS/2.ANS 'two ans'
put longbase SETS/3 'three bare'
put longbase SETS/3.ANS 'three ans'
put longbase BBS/WELCOMES.TXT 'old txt'
put longbase BBS/WELCOME2.ANS 'another'
put longbase KESTRN.CFG "$longbase_config"$'1\r\n'
for i in $(seq 0 9); do run longbase "LONGB$i" KESTRN.CFG; done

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
# The images as they were made: a check must leave its image byte for byte so.
mkdir "$top/made"
cp "$work"/*.img "$top/made/"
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
# unchanged CASE: the image as it was made.
unchanged() {
  expect_eq "$1: image unchanged" "$(cmp -s "$top/made/$1.img" "$work/$1.img" && echo same || echo changed)" same
}
dir3='C:\D2345678\D2345678\D2345678'
plan="${banner}Set 1 in $dir3\SETS\\"$'\r\n'
plan+="Delete $dir3\NOW.ANS"$'\r\n'"Delete $dir3\NOW.TXT"$'\r\n'
plan+='Copy by Z:\COMMAND.COM:'$'\r\n'
plan+="  copy $dir3\SETS\1.ANS"$'\r\n'"    $dir3\NOW.ANS > nul"$'\r\n'
plan+="  copy $dir3\SETS\1.ASC"$'\r\n'"    $dir3\NOW.ASC > nul"$'\r\n'
plan+=$'Next set 2\r\nChecked: a run would do the above.  Nothing was changed.\r\n'
expect_run CHECKED 0 "${plan}x"
unchanged checked
expect_eq "checked: 80 columns" "$(tr -d '\r' <"$work/out/CHECKED.OUT" | awk 'length > 79' | wc -l)" 0
expect_run CHECKRN1 0 "${plan}x"
expect_run CHECKRN2 0 "$(text completed 1)"
expect_eq "checkrun: installed" "$(list checkrun "${deep3//\\//}")" "NOW.ANS NOW.ASC SETS"
expect_eq "checkrun: NOW.ANS" "$(content checkrun "${deep3//\\//}/NOW.ANS")" 'one ans'
expect_eq "checkrun: NOW.ASC" "$(content checkrun "${deep3//\\//}/NOW.ASC")" 'one asc'
expect_eq "checkrun: configuration" "$(content checkrun KESTRN.CFG)" \
  "C:\\$deep3\\NOW"$'\r\n'"C:\\$deep3\\SETS\\"$'\r\n2\r\n'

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
expect_run CMISSING 2 "$banner$missing"
expect_run CUSAGE 3 "$usage"
expect_run CUSAGE2 3 "$usage"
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
# A check stopped by the report says so by its exit code.
expect_run CSERIAL 1 "$banner"
expect_screen CSERIAL 'Error 244 at pgm-ctr: 416'
expect_run OVERLONG 0 "$banner"
expect_screen OVERLONG 'Error 7 at pgm-ctr: 0'
expect_eq "overlong: configuration" "$(content overlong KESTRN.CFG)" "$overlong_config"
expect_eq "overlong: root" "$(list overlong)" "KESTRN.CFG"
expect_eq "empty: nothing made" "$(list empty)" ""

expect_run SET255 0 "$(text completed 1)"
expect_eq "set255: installed" "$(list set255 T | wc -w)" 255
expect_eq "set255: NOW.254" "$(content set255 T/NOW.254)" 254
expect_eq "set255: NOW.OLD" "$(content set255 T/NOW.OLD)" '<none>'
expect_run CSET256 1 "$(text failed ' 14')"
expect_run SET256 1 "$(text failed ' 14')"
unchanged set256
expect_eq "set256: nothing deleted" "$(content set256 NOW.OLD)" old

expect_run CNOCOMSP 1 "$(text failed ' 5')"
expect_run NOCOMSPC 1 "$(text failed ' 5')"
unchanged nocomspec
expect_eq "nocomspec: kept" "$(content nocomspec NOW.ANS)" old
expect_eq "nocomspec: configuration" "$(content nocomspec KESTRN.CFG)" "$plain_config"

expect_run CREADONL 1 "$(text failed ' 75')"
expect_run READONLY 1 "$(text failed ' 75')"
unchanged readonly
expect_eq "readonly: NOW.ANS kept" "$(content readonly NOW.ANS)" 'old ans'
expect_eq "readonly: NOW.TXT kept" "$(content readonly NOW.TXT)" 'old txt'
expect_eq "readonly: configuration" "$(content readonly KESTRN.CFG)" "$plain_config"
expect_run CHIDDEN 1 "$(text failed ' 75')"
expect_run HIDDEN 1 "$(text failed ' 75')"
unchanged hidden
expect_eq "hidden: NOW.ANS kept" "$(content hidden NOW.ANS)" 'old ans'
expect_eq "hidden: NOW.TXT kept" "$(content hidden NOW.TXT)" 'hidden txt'
expect_eq "hidden: configuration" "$(content hidden KESTRN.CFG)" "$plain_config"

expect_run ROCFG 1 "$banner$moving$updating$(text general ' 75')"
expect_eq "rocfg: configuration" "$(content rocfg KESTRN.CFG)" "$rocfg_config"
expect_eq "rocfg: installed" "$(content rocfg SHOW/NOW.ANS)" one
expect_eq "rocfg: root" "$(list rocfg)" "KESTRN.CFG SHOW"

expect_run CLONG 1 "$(text failed ' 5')"
expect_run LONG 1 "$(text failed ' 5')"
unchanged long
expect_eq "long: kept" "$(content long "${deep//\\//}/NOW.ANS")" old
expect_eq "long: configuration" "$(content long KESTRN.CFG)" "$long_config"

expect_run EDGE0 0 "$(text completed 1)"
expect_eq "edge 124: installed" "$(content edge0 "${edge//\\//}/A/NOW.ANS")" new
expect_run EDGE1 1 "$(text failed ' 5')"
expect_eq "edge 125: kept" "$(content edge1 "${edge//\\//}/A/NOW.ANS")" old
expect_eq "edge 125: configuration" "$(content edge1 KESTRN.CFG)" "${edge_configs[1]}"

for attributes in h s hs; do
  expect_run "CFGA${attributes^^}" 0 "$(text completed 1)"
  expect_eq "cfgattr $attributes: configuration" "$(content "cfgattr_$attributes" KESTRN.CFG)" \
    $'C:\\NOW\r\nC:\\SETS\\\r\n2\r\n'
  expect_eq "cfgattr $attributes: root" "$(list "cfgattr_$attributes")" "KESTRN.CFG NOW.ANS SETS"
done

hex() { od -An -v -tx1 | tr -d ' \n'; }
tail_given='/C copy C:\SETS\1.ANS C:\NOW.ANS > nul'
for version in 5 3; do
  # "fail" (3) where DOS takes it, else "ignore" (0); "ignore" where it alone may be.
  answer=03
  [[ $version == 3 ]] && answer=00
  expect_run "TAIL$version" 1 "$banner$moving$(text general ' 70')"
  expect_eq "tail $version: the tail and the answers" \
    "$(mtype -i "$(image "tail$version")" ::/TAIL.REC 2>/dev/null | hex)" \
    "$(printf '%02x' "${#tail_given}")$(printf '%s\r' "$tail_given" | hex)${answer}00"
  expect_eq "tail $version: NOW.ANS" "$(content "tail$version" NOW.ANS)" old
  expect_eq "tail $version: configuration" "$(content "tail$version" KESTRN.CFG)" "$plain_config"
done

for i in "${!advances[@]}"; do
  before=${advances[$i]%|*}
  next=${advances[$i]#*|}
  expect_run "ADV$i" 0 "$(text completed "${before:-1}")"
  expect_eq "advance from \"$before\": configuration" "$(content "advance$i" KESTRN.CFG)" \
    "C:\\NOW"$'\r\nC:\\SETS\\\r\n'"$next"$'\r\n'
done

for i in "${!refusals[@]}"; do
  IFS='|' read -r target interpreter number <<<"${refusals[$i]}"
  expect_run "CREF$i" 1 "$(text failed "$number")"
  expect_run "REF$i" 1 "$(text failed "$number")"
  unchanged "refusal$i"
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

  for i in "${!slash_configs[@]}"; do
    expect_run "SLASH$i" 0 "$(text completed 1)"
    expect_run "SLASH${i}B" 0 "$(text completed 2)"
    expect_eq "slash $i: root" "$(list "slash$i")" "KESTRN.CFG NOW.ANS SETS"
    expect_eq "slash $i: NOW.ANS" "$(content "slash$i" NOW.ANS)" two
    expect_eq "slash $i: configuration" "$(content "slash$i" KESTRN.CFG)" \
      "${slash_targets[$i]}"$'\r\n'"${slash_configs[$i]%$'\r\n'}"$'\\\r\n1\r\n'
  done
  for i in $(seq 0 9); do expect_run "LONGB$i" 0 "$(text completed $((i % 3 + 1)))"; done
  expect_eq "longbase: BBS" "$(list longbase BBS)" "WELCOME2.ANS WELCOMES.ANS WELCOMES.ASC"
  expect_eq "longbase: WELCOMES.ANS" "$(content longbase BBS/WELCOMES.ANS)" 'one ans'
  expect_eq "longbase: WELCOMES.ASC" "$(content longbase BBS/WELCOMES.ASC)" 'one asc'
  expect_eq "longbase: WELCOME2.ANS" "$(content longbase BBS/WELCOME2.ANS)" another
  expect_eq "longbase: configuration" "$(content longbase KESTRN.CFG)" "$longbase_config"$'2\r\n'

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
  for attributes in h s hs; do
    expect_eq "cfgattr $attributes: attributes" \
      "$(mattrib -i "$(image "cfgattr_$attributes")" ::/KESTRN.CFG)" "${config_attributes[$attributes]}"
  done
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

all_checks=$((all_checks + 1))
[[ -z $code_room_failed ]] || all_failures=$((all_failures + 1))

[[ -n ${KESTRION_DOS_KEEP:-} ]] && cp -r "$top" "$KESTRION_DOS_KEEP"
echo "dos: $((all_checks - all_failures)) checks passed, $all_failures failed"
[[ $all_failures -eq 0 ]]
