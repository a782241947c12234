# SCRDUMP.COM FILE: writes the 4000 bytes of the colour text screen (80 x 25
# characters and their attributes, at B800:0000) to FILE, so that a test can
# see what a program wrote on the display and in which colours.
        .code16
        .text
        .globl  start
start:
        # The command tail: a blank, the file name, CR.
        movw    $0x81, %si
1:      cmpb    $' ', (%si)
        jne     2f
        incw    %si
        jmp     1b
2:      movw    %si, %dx
3:      cmpb    $'\r', (%si)
        je      4f
        incw    %si
        jmp     3b
4:      movb    $0, (%si)
        movb    $0x3C, %ah              # create
        xorw    %cx, %cx
        int     $0x21
        jc      failed
        movw    %ax, %bx
        pushw   %ds
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah              # write
        int     $0x21
        popw    %ds
        jc      failed
        movb    $0x3E, %ah              # close
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
failed:
        movw    $0x4C01, %ax
        int     $0x21
