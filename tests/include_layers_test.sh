#!/usr/bin/env bash
# Checks that every #include "..." in src/ points down the layers, never up nor
# across, and lists each line that does not. The layers, lowest first:
#   errors      src/errors/: what every layer needs (error numbers, DOS codes)
#   DOS layer   src/system/*, src/system/hosted/: the services, short names, syntax
#   hosts       src/system/posix/, src/system/win32/, src/system/dos/: one each,
#               none of them sees another, nor the run
#   run         src/run/: text, channels, rotation, the program and its errors
#   kcommand    src/kcommand/: a client of the DOS layer and of its POSIX host
#   programs    src/main*.cpp: each program's main, which may include anything
# An include is read relative to src/, or else to the including file's own
# directory; one that names no file there is listed too.
#
#   include_layers_test.sh SRC_DIR    checks the tree
#   include_layers_test.sh --self-check
#                                     checks that a tree with a wrong include
#                                     is refused with its line listed
set -euo pipefail

layer_of() {
  case $1 in
    errors/*) echo errors ;;
    system/hosted/*) echo dos-layer ;;
    system/posix/*) echo posix ;;
    system/win32/*) echo win32 ;;
    system/dos/*) echo dos-host ;;
    system/*/*) echo none ;;
    system/*) echo dos-layer ;;
    run/*) echo run ;;
    kcommand/*) echo kcommand ;;
    main*.cpp) echo programs ;;
    *) echo none ;;
  esac
}

# What a layer may include besides itself.
below() {
  case $1 in
    errors) echo "" ;;
    dos-layer) echo "errors" ;;
    posix | win32 | dos-host | run) echo "errors dos-layer" ;;
    kcommand) echo "errors dos-layer posix" ;;
    programs) echo "errors dos-layer posix win32 dos-host run kcommand" ;;
    *) echo "" ;;
  esac
}

check_tree() {
  local src=$1 offences=0 file relative layer number text included target target_layer
  while IFS= read -r file; do
    relative=${file#"$src"/}
    layer=$(layer_of "$relative")
    if [[ $layer == none ]]; then
      echo "src/$relative: in no layer"
      offences=$((offences + 1))
      continue
    fi
    while IFS=: read -r number text; do
      included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
      if [[ -f $src/$included ]]; then
        target=$included
      elif [[ -f $(dirname "$file")/$included ]]; then
        target=$(realpath --relative-to="$src" "$(dirname "$file")/$included")
      else
        echo "src/$relative:$number: $text: names no file in src/"
        offences=$((offences + 1))
        continue
      fi
      target_layer=$(layer_of "$target")
      if [[ $target_layer != "$layer" && " $(below "$layer") " != *" $target_layer "* ]]; then
        echo "src/$relative:$number: $text: $layer includes $target_layer"
        offences=$((offences + 1))
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | LC_ALL=C sort)
  if ((offences > 0)); then
    echo "$offences include(s) against the layers"
    return 1
  fi
  echo "every include of src/ points down the layers"
}

self_check() {
  local top
  top=$(mktemp -d)
  trap 'rm -rf "$top"' RETURN
  mkdir -p "$top/src/errors" "$top/src/run" "$top/src/system/posix"
  printf '#pragma once\n' >"$top/src/run/program.h"
  printf '#pragma once\n' >"$top/src/system/posix/posix_paths.h"
  printf '#pragma once\n\n#include "run/program.h"\n' >"$top/src/errors/raised_error.h"
  printf '#include "posix_paths.h"\n#include "errors/raised_error.h"\n#include "run/gone.h"\n' \
    >"$top/src/run/program.cpp"
  local expected='src/errors/raised_error.h:3: #include "run/program.h": errors includes run
src/run/program.cpp:1: #include "posix_paths.h": names no file in src/
src/run/program.cpp:3: #include "run/gone.h": names no file in src/
3 include(s) against the layers' output status=0
  output=$(check_tree "$top/src") || status=$?
  if [[ $status -ne 1 || $output != "$expected" ]]; then
    printf 'a tree with wrong includes gave status %s and:\n%s\nexpected status 1 and:\n%s\n' \
      "$status" "$output" "$expected"
    return 1
  fi
  # The same includes, put right, pass; a host's own header by its bare name too.
  printf '#pragma once\n' >"$top/src/errors/raised_error.h"
  printf '#include "posix_paths.h"\n' >"$top/src/system/posix/posix_paths.cpp"
  printf '#include "errors/raised_error.h"\n#include "run/program.h"\n' >"$top/src/run/program.cpp"
  check_tree "$top/src" >/dev/null || { echo "a tree with right includes was refused"; return 1; }
  echo "a wrong include is listed with its line"
}

if [[ ${1:-} == --self-check ]]; then
  self_check
else
  check_tree "${1:?usage: include_layers_test.sh SRC_DIR | --self-check}"
fi
