# CALLSFLR.COM, for bench/dos_rotation.sh: the DOS calls of a rotation and
# nothing else. It makes, for NNN from 000 up to one below the three digits of
# its own command tail, the calls that KESTRN.EXE makes for each file of a
# set "C:\SETS\7.NNN" installed over "C:\NOW\S.NNN", in KESTRN's order, with
# no checks and no texts of its own:
#   the set listed and the installed files listed (4Eh, then 4Fh to the end);
#   each installed file set aside: 43h get, 56h to "C:\NOW\~KS00NNN.OLD", 43h
#   set hidden;
#   each copy: EXEC of Z:\COMMAND.COM with KESTRN's tail, 4Dh, and the target
#   opened and closed;
#   the set-aside files removed: 4Eh "C:\NOW\~KS?????.OLD", then 41h and 4Fh
#   for each.
# What a rotation costs beyond this is the program's own code.
#include "exec_copy.inc"
        .code16
        .text
        .globl  start
start:
        floor_start

        # The set and the installed files, listed.
        movw    $find_area, %dx
        movb    $0x1A, %ah
        int     $0x21
        movw    $set_pattern, %dx
        call    list_all
        movw    $installed_pattern, %dx
        call    list_all

        # Each installed file set aside.
        call    first_number
aside:
        movw    count, %ax
        cmpw    done, %ax
        je      copies
        movw    $0x4300, %ax
        movw    $installed, %dx
        int     $0x21
        movw    $installed, %dx
        movw    $hidden, %di
        movb    $0x56, %ah
        int     $0x21
        movw    $0x4301, %ax
        movw    $0x22, %cx
        movw    $hidden, %dx
        int     $0x21
        call    next_number
        jmp     aside

        # Each copy by EXEC, and its target opened and closed.
copies:
        call    first_number
copy:
        movw    count, %ax
        cmpw    done, %ax
        je      removal
        exec_copy
        movb    $0x4D, %ah
        int     $0x21
        movw    $0x3D00, %ax
        movw    $installed, %dx
        int     $0x21
        jc      1f
        movw    %ax, %bx
        movb    $0x3E, %ah
        int     $0x21
1:
        call    next_number
        jmp     copy

        # The set-aside files removed, each by the name its search gave.
removal:
        movw    $find_area, %dx
        movb    $0x1A, %ah
        int     $0x21
        movw    $hidden_pattern, %dx
        movw    $0x02, %cx
        movb    $0x4E, %ah
        int     $0x21
        jc      finished
1:
        movw    $find_area + 0x1E, %si
        movw    $removed_name, %di
        movw    $13, %cx
        cld
        rep movsb
        movw    $removed, %dx
        movb    $0x41, %ah
        int     $0x21
        movb    $0x4F, %ah
        int     $0x21
        jnc     1b
finished:
        movw    $0x4C00, %ax
        int     $0x21

# Lists the files that match DS:DX, to the end.
list_all:
        xorw    %cx, %cx
        movb    $0x4E, %ah
        int     $0x21
        jc      2f
1:
        movb    $0x4F, %ah
        int     $0x21
        jnc     1b
2:
        ret

first_number:
        movw    $0, done
        movb    $'0', %al
        movw    $2, %si
1:
        movb    %al, source_digits(%si)
        movb    %al, target_digits(%si)
        movb    %al, installed_digits(%si)
        movb    %al, hidden_digits(%si)
        decw    %si
        jns     1b
        ret

# The next number, in every name.
next_number:
        incw    done
        movw    $2, %si
1:
        incb    source_digits(%si)
        incb    target_digits(%si)
        incb    installed_digits(%si)
        incb    hidden_digits(%si)
        cmpb    $'9' + 1, source_digits(%si)
        jne     2f
        movb    $'0', source_digits(%si)
        movb    $'0', target_digits(%si)
        movb    $'0', installed_digits(%si)
        movb    $'0', hidden_digits(%si)
        decw    %si
        jns     1b
2:
        ret

        exec_copy_data
set_pattern:
        .asciz  "C:\\SETS\\7.*"
installed_pattern:
        .asciz  "C:\\NOW\\S.*"
hidden_pattern:
        .asciz  "C:\\NOW\\~KS?????.OLD"
installed:
        .ascii  "C:\\NOW\\S."
installed_digits:
        .asciz  "000"
hidden:
        .ascii  "C:\\NOW\\~KS00"
hidden_digits:
        .asciz  "000.OLD"
removed:
        .ascii  "C:\\NOW\\"
removed_name:
        .space  13
find_area:
        .space  43
