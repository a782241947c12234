#!/usr/bin/env bash
# Prints the packages that the README's quick start installs, one a line: the
# words of its first "apt-get install" command after the options. CI installs
# exactly these, so that the README's list is the only one.
#   packaging/quick_start_packages.sh [README]
set -euo pipefail
readme=${1:-$(dirname "$0")/../README.md}
awk '/^## Quick start/ { on = 1; next }
     on && /^## / { exit }
     on && /^    apt-get install / { install = 1 }
     install {
       line = $0; more = sub(/\\$/, "", line)
       n = split(line, words, /[ \t]+/)
       for (i = 1; i <= n; i++)
         if (words[i] != "" && words[i] != "apt-get" && words[i] != "install" && words[i] !~ /^-/)
           print words[i]
       if (!more) exit
     }' "$readme"
