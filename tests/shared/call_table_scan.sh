# What the checks of the two call tables (the POSIX system-call table and the
# table of Windows calls) share: the scan of the sources for calls that bypass
# the table, and the report. Sourced by each host's check, which reads its own
# table's entries and knows the calls it has no entry for yet.
#
#   list_calls_outside_table NAMES QUALIFIER OWN_FILES REPORT DIRECTORY...
#
# NAMES are the functions looked for, separated by blanks or line ends, and
# QUALIFIER the scope (a regular expression) that a call may be written with,
# such as "::"; NAME behind any other scope, a member's .NAME or ->NAME,
# comments and strings (a wide one with its L too) do not count. OWN_FILES is
# the base name of the table's own files (OWN_FILES.h and OWN_FILES.cpp), which
# call the host by design and are not read. REPORT ends the list, after the
# number of calls found.
# Prints each offending line and returns 1 when there is one; exits 2 when no
# source file is found.

list_calls_outside_table() {
  scan_names=$(printf '%s\n' "$1" | tr -s ' \n' '\n\n' | grep . | sort -u |
               tr '\n' '|' | sed 's/|$//')
  scan_qualifier=$2
  scan_own=$3
  scan_report=$4
  shift 4

  # Every *.h and *.cpp below the directories but the table's own.
  scan_files=$(find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) \
                 ! -name "$scan_own.h" ! -name "$scan_own.cpp" | sort)
  if [ -z "$scan_files" ]; then
    echo "no source file in $*" >&2
    exit 2
  fi

  # shellcheck disable=SC2086  # the file names hold no blanks
  awk -v names="$scan_names" -v qualifier="$scan_qualifier" -v report="$scan_report" '
    BEGIN { call = "(^|[^A-Za-z0-9_:.>])(" qualifier ")?(" names ")[ \t]*\\(" }
    FNR == 1 { in_block = 0 }
    {
      line = $0
      # Block comments, strings, characters and line comments say nothing.
      if (in_block) {
        if (!sub(/^.*\*\//, "", line)) next
        in_block = 0
      }
      gsub(/\/\*.*\*\//, "", line)
      gsub(/L?"([^"\\]|\\.)*"/, "\"\"", line)
      gsub(/L?'\''([^'\''\\]|\\.)*'\''/, "'\'''\''", line)
      sub(/\/\/.*/, "", line)
      if (sub(/\/\*.*/, "", line)) in_block = 1
      if (line ~ /^[ \t]*#/) next
      if (line ~ call) {
        text = $0
        sub(/^[ \t]+/, "", text)
        print FILENAME ":" FNR ": " text
        found++
      }
    }
    END {
      if (found) {
        print found " " report
        exit 1
      }
    }
  ' $scan_files
}
