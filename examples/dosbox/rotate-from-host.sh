#!/bin/sh
# Rotates the login screen of the DOS BBS in DOSBox from the host: drive C: of
# the board is the host folder that DOSBox mounts, so kestrn reads the board's
# own C:\KESTRN.CFG, with its DOS paths, through KESTRION_DRIVE_C. Run it from
# the host's cron, e.g. "0 4 * * * /srv/dosbbs/rotate-from-host.sh".
#   DRIVE_C  the folder DOSBox mounts as C: (default: c/ beside this script)
#   KESTRN   the program (default: kestrn on PATH); COMSPEC the interpreter
#            (default: kcommand on PATH)
# Standard error (kestrn's diagnostics) goes where cron sends it; the exit
# code is kestrn's (127: kestrn is not found). PATH is searched after the
# folder the programs are installed in, for cron's own PATH (/usr/bin:/bin).
PATH=/usr/local/bin:$PATH
export PATH
here=$(cd "$(dirname "$0")" && pwd)
KESTRION_DRIVE_C=${DRIVE_C:-$here/c}
COMSPEC=${COMSPEC:-$(command -v kcommand)}
export KESTRION_DRIVE_C COMSPEC
exec "${KESTRN:-kestrn}" 'C:\KESTRN.CFG'
