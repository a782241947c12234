# EXECFLR.COM, for bench/dos_rotation.sh: the copies of a rotation and
# nothing else. It runs Z:\COMMAND.COM with the tail KESTRN.EXE gives it,
# "/C copy C:\SETS\7.NNN C:\NOW\S.NNN > nul", for NNN from 000 up to one below
# the three digits of its own command tail: the least a rotation by EXEC costs.
#include "exec_copy.inc"
        .code16
        .text
        .globl  start
start:
        floor_start
next:
        movw    count, %ax
        cmpw    done, %ax
        je      finished
        exec_copy
        incw    done
        # The next number, in both names.
        movw    $2, %si
2:
        incb    source_digits(%si)
        incb    target_digits(%si)
        cmpb    $'9' + 1, source_digits(%si)
        jne     next
        movb    $'0', source_digits(%si)
        movb    $'0', target_digits(%si)
        decw    %si
        jns     2b
        jmp     next
finished:
        movw    $0x4C00, %ax
        int     $0x21

        exec_copy_data
