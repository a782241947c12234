#!/usr/bin/env bash
# Builds kestrn.exe with the mingw-w64 cross compiler and runs every Windows
# test under Wine (each test program in a fresh Wine prefix of its own, with
# Wine's cmd.exe as COMSPEC). Installs what it needs from Debian when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++-mingw-w64-x86-64-posix wine64 googletest)
if ! dpkg -s "${packages[@]}" >/dev/null 2>&1; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
fi
echo "== windows"
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
