# EXECFLR.COM, for bench/dos_rotation.sh: the copies of a rotation and
# nothing else. It runs Z:\COMMAND.COM with the tail KESTRN.EXE gives it,
# "/C copy C:\SETS\7.NNN C:\NOW\S.NNN > nul", for NNN from 000 up to one below
# the three digits of its own command tail: the least a rotation by EXEC costs.
        .code16
        .text
        .globl  start
start:
        # A .COM program holds all memory: 64 KB of it are kept, the rest is the child's.
        movw    $0x1000, %bx
        movb    $0x4A, %ah
        int     $0x21
        # The count: the three digits after the blank that starts the tail.
        xorw    %ax, %ax
        movw    $0x82, %si
        movw    $3, %cx
1:
        movb    $10, %dl
        mulb    %dl
        movb    (%si), %dl
        subb    $'0', %dl
        addb    %dl, %al
        adcb    $0, %ah
        incw    %si
        loop    1b
        movw    %ax, count
        movw    %cs, %ax
        movw    %ax, tail_segment
        movw    %ax, fcb1_segment
        movw    %ax, fcb2_segment
next:
        movw    count, %ax
        cmpw    done, %ax
        je      finished
        movw    %sp, saved_sp
        movw    $program, %dx
        movw    $parameters, %bx
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movw    saved_sp, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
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

count:
        .word   0
done:
        .word   0
saved_sp:
        .word   0
parameters:
        .word   0                       # a copy of this program's environment
        .word   tail
tail_segment:
        .word   0
        .word   0x5C
fcb1_segment:
        .word   0
        .word   0x6C
fcb2_segment:
        .word   0
program:
        .asciz  "Z:\\COMMAND.COM"
tail:
        .byte   tail_end - tail_start
tail_start:
        .ascii  "/C copy C:\\SETS\\7."
source_digits:
        .ascii  "000 C:\\NOW\\S."
target_digits:
        .ascii  "000 > nul"
tail_end:
        .byte   13
