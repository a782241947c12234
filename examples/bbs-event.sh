#!/bin/sh
# The event that rotates a Linux BBS's login screen: run it from cron or from
# the BBS's own timed event. It runs kestrn once on the board's configuration,
# keeps a line for every run in a log, with kestrn's diagnostics (its standard
# error) beside it, and exits with kestrn's own exit code, so that cron mails
# the sysop, or the BBS marks the event failed, only when a rotation failed.
#
# Copy it beside the board. For cron (every night at 04:00; "crontab -e" as the
# user that owns the board):
#
#   0 4 * * * BOARD=/srv/bbs /srv/bbs/bbs-event.sh
#
# For a BBS event, run the same command line from the BBS's event editor.
#
# Before the first timed run, and after every edit of the configuration or of
# the sets, check the board by hand: the same command line with --check shows
# what the next run would do (the set, the files it would delete, the copies,
# the next number) or the error it would stop with, changes nothing (no log
# either), and exits with kestrn's code (0: the run would go ahead):
#
#   BOARD=/srv/bbs /srv/bbs/bbs-event.sh --check
#
# Settings, from the environment:
#   BOARD     the board's folder, where kestrn runs (default: the current folder)
#   CONFIG    the configuration file, in BOARD (default: KESTRN.CFG)
#   LOG       the log (default: BOARD/kestrn.log)
#   KESTRN    the program (default: kestrn, found on PATH)
#   COMSPEC   the interpreter that copies (default: kcommand, found on PATH)
#   KESTRION_DRIVE_C ... the host folder of each drive the configuration names
# PATH is searched after the folder the programs are installed in, so that
# the cron line works with cron's own PATH (/usr/bin:/bin).
#
# Exit codes: 0 the screen was rotated; 1 a rotation failed, the installed
# screen and the configuration are as the log says; 2 the configuration is
# missing; 3 this script gave kestrn a wrong command line; 4 BOARD is missing;
# 5 no temporary file could be made (nothing was run); 126 KESTRN cannot be
# run; 127 KESTRN is not found; 128 + N kestrn was killed by signal N. A log
# that cannot be written gives a message on standard error, and the exit code
# is still kestrn's. A check's are kestrn's own (0 the run would go ahead, 1
# it would stop with the error shown, 2 the configuration is missing).
PATH=/usr/local/bin:$PATH
export PATH
BOARD=${BOARD:-.}
CONFIG=${CONFIG:-KESTRN.CFG}
KESTRN=${KESTRN:-kestrn}
COMSPEC=${COMSPEC:-$(command -v kcommand)}
export COMSPEC
cd "$BOARD" || exit 4
LOG=${LOG:-$PWD/kestrn.log}

# A check shows its plan or its error on the terminal, and nothing is logged.
if [ "${1:-}" = --check ]; then
  exec "$KESTRN" --check "$CONFIG"
fi

console=$(mktemp) || exit 5
trap 'rm -f "$console" "$errors"' EXIT
errors=$(mktemp) || exit 5
status=0
"$KESTRN" "$CONFIG" >"$console" 2>"$errors" || status=$?
# The log is a Unix text file: the console's CR LF become LF, its two banner
# lines are left out, and each line of the run carries the time it ran.
stamp=$(date '+%Y-%m-%d %H:%M:%S')
{
  tr -d '\r' <"$console" | sed '1,2d' | sed "s/^/$stamp /"
  sed "s/^/$stamp   /" "$errors"
  echo "$stamp exit code $status"
} >>"$LOG"
if [ "$status" != 0 ]; then
  echo "kestrn could not rotate the login screen of $PWD (exit code $status): see $LOG" >&2
fi
exit "$status"
