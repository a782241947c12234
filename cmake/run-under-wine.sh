#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, made fresh in a
# temporary directory and removed afterwards, with Wine's own messages off.
# CTest uses it as the emulator of the cross build.
#
#   run-under-wine.sh [--template DIR] PROGRAM [ARGUMENT...]
#
# With --template, a prefix is set up once in DIR and every run starts from a
# copy of it (hard links, so it takes a fraction of a second); without it,
# every run sets up a prefix from nothing (a few seconds).
set -u

template=
if [ "${1:-}" = --template ]; then
  template=$2
  shift 2
fi

wine=${KESTRION_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$candidate; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "run-under-wine: wine64 is not installed" >&2
  exit 127
fi
wineserver=$(dirname "$(command -v "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

export WINEDEBUG=-all
# No offers to install Mono or Gecko while a prefix is set up.
export WINEDLLOVERRIDES="mscoree,mshtml="

# The wineserver keeps a folder for each prefix under TMPDIR, which would be
# left behind in /tmp: every Wine call of a prefix is given a TMPDIR inside it,
# removed with it.
set_up_prefix() {
  mkdir -p "$1/tmp"
  WINEPREFIX=$1 TMPDIR=$1/tmp "$wine" wineboot --init </dev/null >/dev/null 2>&1
  WINEPREFIX=$1 TMPDIR=$1/tmp "$wineserver" -w
  rm -rf "$1/tmp"
}

# A prefix made from the template lies beside it, so that its hard links stay
# on one file system (a /tmp of its own would refuse them).
if [ -n "$template" ]; then
  mkdir -p "$(dirname "$template")"
  prefix=$(mktemp -d "$template.run.XXXXXX")
  prefix=$(cd "$prefix" && pwd)
else
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/kestrion-wine.XXXXXX")
fi
export WINEPREFIX=$prefix
finish() {
  TMPDIR=$prefix/tmp "$wineserver" -k >/dev/null 2>&1
  TMPDIR=$prefix/tmp "$wineserver" -w >/dev/null 2>&1
  rm -rf "$prefix"
}
trap finish EXIT

if [ -n "$template" ]; then
  (
    flock 9
    if [ ! -e "$template/.ready" ]; then
      rm -rf "$template"
      mkdir -p "$template"
      set_up_prefix "$template"
      touch "$template/.ready"
    fi
  ) 9>"$template.lock"
  # Wine replaces its registry files rather than writing into them, so links
  # to the template's files are safe; the registry is copied all the same.
  cp -al "$template/." "$prefix/"
  for hive in "$prefix"/*.reg; do
    cp --remove-destination "$template/$(basename "$hive")" "$hive"
  done
else
  # Set up first, so that Wine's messages about it do not mix with the program's.
  set_up_prefix "$prefix"
fi

mkdir -p "$prefix/tmp"
export TMPDIR=$prefix/tmp
"$wine" "$@"
