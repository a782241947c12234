#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them in turn.
#
#   fuzz/run.sh [SECONDS]   each target for SECONDS (default 600)
#   fuzz/run.sh --short     each target for 15 s: about a minute in all, for CI
#
# FUZZ_JOBS=N runs N fuzzing processes per target side by side (default 1).
# Needs clang and libFuzzer: apt-get install -y clang libclang-rt-14-dev
# The seed corpus in fuzz/corpus/ is only read; new inputs go to
# build-fuzz/corpus/, and any input that fails is kept in build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
if [[ $seconds == --short ]]; then seconds=15; fi
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: $0 [SECONDS | --short]" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-1}
build=$top/build-fuzz
targets=(line_reading text_to_number command_tail short_names kcommand_line)

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRION_FUZZ=ON -DKESTRION_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target "${targets[@]/#/fuzz_}" >/dev/null

failed=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  echo "== $target: ${seconds}s, $jobs job(s)"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  if ((jobs > 1)); then options+=(-jobs="$jobs" -workers="$jobs"); fi
  # Fuzzer output is long; keep it in a log and show the summary.
  log=$build/$target.log
  if (cd "$build" && "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" "$top/fuzz/corpus/$target") \
      >"$log" 2>&1; then
    grep -hE '^(Done|stat::number_of_executed_units)' "$log" "$build"/fuzz-*.log 2>/dev/null || true
  else
    failed+=("$target")
    grep -hE -A20 'ERROR|mismatch|SUMMARY' "$log" "$build"/fuzz-*.log 2>/dev/null | head -60 || true
    echo "-- $target failed; log in $log, inputs in $artifacts"
  fi
  rm -f "$build"/fuzz-*.log
done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all fuzz targets passed"
