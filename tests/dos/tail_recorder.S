# TAILREC.COM, a COMSPEC for the tests: writes C:\TAIL.REC with the command
# tail it was given as DOS left it at 80h (its length byte, its bytes and the
# CR after them), then the two answers of the critical-error handler it
# inherited (int 24h): for a write-protected disk where "fail" may be given,
# and where only "ignore" may. It copies nothing.
        .code16
        .text
        .globl  start
start:
        movw    $record_name, %dx
        movb    $0x3C, %ah              # create
        xorw    %cx, %cx
        int     $0x21
        jc      failed
        movw    %ax, %bx
        xorw    %cx, %cx
        movb    0x80, %cl               # the length, the bytes, the CR
        addw    $2, %cx
        movw    $0x80, %dx
        movb    $0x40, %ah              # write
        int     $0x21
        jc      failed
        pushw   %bx
        movw    $0x3800, %ax            # a disk error on A:; fail, retry, ignore allowed
        xorw    %di, %di                # write-protected
        int     $0x24
        movb    %al, answers
        movw    $0x2000, %ax            # ignore alone allowed
        xorw    %di, %di
        int     $0x24
        movb    %al, answers + 1
        popw    %bx
        movw    $answers, %dx
        movw    $2, %cx
        movb    $0x40, %ah              # write
        int     $0x21
        jc      failed
        movb    $0x3E, %ah              # close
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21

record_name:
        .asciz  "C:\\TAIL.REC"
answers:
        .byte   0xFF, 0xFF
