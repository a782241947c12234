#!/usr/bin/env bash
# Builds kestrn.exe with the mingw-w64 cross compiler and runs every Windows
# test under Wine (each test program in a fresh Wine prefix of its own, with
# Wine's cmd.exe as COMSPEC).
# Wine itself now and then fails to start a test program (it ends at once with
# nothing written), so the preset runs a failed test up to three times.
# Needs: apt-get install -y cmake g++-mingw-w64-x86-64-posix wine64 googletest
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== windows"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
