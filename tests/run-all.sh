#!/usr/bin/env bash
# Builds and runs every test: the release build, the sanitizer build, the
# Windows build under Wine, the DOS build in DOSBox, and a short run of each
# fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in default sanitize; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
tests/run-windows.sh
tests/run-dos.sh
echo "== fuzz"
fuzz/run.sh --short
