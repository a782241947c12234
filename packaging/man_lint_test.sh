#!/usr/bin/env bash
# Formats each manual page as man does and fails on any warning groff gives
# (the check Debian's lintian makes), and on anything "mandoc -T lint" reports
# where mandoc is installed. Exit 77: no man here, the test is skipped.
set -euo pipefail
if ! command -v man >/dev/null || ! command -v groff >/dev/null; then
  echo "man or groff is missing (package man-db): skipped"
  exit 77
fi
failed=0
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || failed=1
  if [[ -n $warnings ]]; then
    echo "$page:"
    echo "$warnings"
    failed=1
  fi
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint -W warning "$page" 2>&1) || failed=1
    if [[ -n $lint ]]; then
      echo "$lint"
      failed=1
    fi
  else
    echo "mandoc is not installed: $page is not checked by mandoc -T lint"
  fi
  # The page must have its sections and name its program.
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "$page: no section $section"; failed=1; }
  done
done
exit "$failed"
