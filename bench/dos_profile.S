# A sampling profiler for KESTRN.EXE, linked in only by a build with
# -DKESTRION_DOS_PROFILE=ON (bench/dos_rotation.sh --profile makes one): never
# part of the program itself.
#
# The timer (PIT channel 0) runs 64 times faster, at 1165 Hz; each tick records
# where it interrupted. A tick in KESTRN's own code counts in a bin of 8 bytes
# of its code segment; a tick anywhere else counts for that code segment (DOS,
# the BIOS, the interpreter). A tick in KESTRN's code also counts, in a second
# set of bins, the return address of every frame on its stack: what the calls
# made there take, callees included. Every 64th
# tick goes on to the old int 8, so the time of day keeps its 18.2 Hz. At the
# end the counts are written to KPROF.BIN in the current directory: 8192 words
# of bins, 64 pairs of words (a segment, its ticks), 8192 words of stack bins.
        .code16
        .section .text.kestrion_profile, "ax"

        bins_paragraphs = 0x810
        others = 0x4000
        others_end = 0x4100
        stack_bins = 0x4100
        bins_end = 0x8100
        stack_top = 0xFFFC
        divisor = 1024
        chain_every = 64

# void kestrion_profile_start(void): called before the program's own code runs.
        .globl  kestrion_profile_start
kestrion_profile_start:
        pushal
        pushw   %es
        pushw   %ds
        # From the top of memory, so that the program's block can still grow.
        movw    $0x5801, %ax
        movw    $2, %bx
        int     $0x21
        movb    $0x48, %ah
        movw    $bins_paragraphs, %bx
        int     $0x21
        pushfw
        pushw   %ax
        movw    $0x5801, %ax
        xorw    %bx, %bx
        int     $0x21
        popw    %ax
        popfw
        jc      9f
        movw    %ax, %cs:bins_segment
        movw    %ax, %es
        xorw    %di, %di
        movw    $bins_paragraphs * 8, %cx
        xorw    %ax, %ax
        cld
        rep stosw
        movw    $0x3508, %ax
        int     $0x21
        movw    %bx, %cs:old_int8
        movw    %es, %cs:old_int8 + 2
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $profile_tick, %dx
        movw    $0x2508, %ax
        int     $0x21
        cli
        movb    $0x36, %al
        outb    %al, $0x43
        movb    $divisor & 0xFF, %al
        outb    %al, $0x40
        movb    $divisor >> 8, %al
        outb    %al, $0x40
        sti
9:
        popw    %ds
        popw    %es
        popal
        retl

profile_tick:
        pushw   %ax
        pushw   %bx
        pushw   %bp
        pushw   %ds
        movw    %sp, %bp
        # At BP: DS, BP, BX, AX, then the interrupted IP, CS and flags.
        movw    %cs:bins_segment, %bx
        movw    %bx, %ds
        movw    10(%bp), %ax
        movw    %cs, %bx
        cmpw    %bx, %ax
        jne     1f
        movw    8(%bp), %bx
        shrw    $3, %bx
        shlw    $1, %bx
        incw    (%bx)
        # The return address of each frame on the stack, by the chain of EBP
        # (the build keeps frame pointers): only ever upwards, within the stack.
        pushw   %si
        movw    2(%bp), %si
        leaw    14(%bp), %bx
        cmpw    %bx, %si
        jb      8f
7:
        cmpw    $stack_top - 8, %si
        ja      8f
        cmpw    $0, %ss:6(%si)
        jne     8f
        movw    %ss:4(%si), %bx
        shrw    $3, %bx
        shlw    $1, %bx
        incw    stack_bins(%bx)
        movw    %ss:(%si), %bx
        cmpw    %si, %bx
        jbe     8f
        movw    %bx, %si
        jmp     7b
8:
        popw    %si
        jmp     5f
1:
        movw    $others, %bx
2:
        cmpw    $others_end, %bx
        je      5f
        cmpw    $0, 2(%bx)
        je      3f
        cmpw    %ax, (%bx)
        je      4f
        addw    $4, %bx
        jmp     2b
3:
        movw    %ax, (%bx)
4:
        incw    2(%bx)
5:
        decw    %cs:countdown
        jnz     6f
        movw    $chain_every, %cs:countdown
        popw    %ds
        popw    %bp
        popw    %bx
        popw    %ax
        ljmpw   *%cs:old_int8
6:
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %ds
        popw    %bp
        popw    %bx
        popw    %ax
        iretw

# void kestrion_profile_end(void): the timer as it was, and the counts written.
        .globl  kestrion_profile_end
kestrion_profile_end:
        pushal
        pushw   %ds
        cmpw    $0, %cs:bins_segment
        je      9f
        cli
        movb    $0x36, %al
        outb    %al, $0x43
        xorb    %al, %al
        outb    %al, $0x40
        outb    %al, $0x40
        sti
        ldsw    %cs:old_int8, %dx
        movw    $0x2508, %ax
        int     $0x21
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $profile_name, %dx
        movb    $0x3C, %ah
        xorw    %cx, %cx
        int     $0x21
        jc      9f
        movw    %ax, %bx
        movw    %cs:bins_segment, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $bins_end, %cx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
9:
        popw    %ds
        popal
        retl

bins_segment:
        .word   0
old_int8:
        .long   0
countdown:
        .word   chain_every
profile_name:
        .asciz  "KPROF.BIN"
