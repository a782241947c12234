# Start of KESTRN.EXE, and the few things C++ cannot say: the interrupts with
# every register in hand, EXEC with the stack saved across it, far bytes, the
# critical-error handler and the end.
#
# The program is a small-model .EXE: the code has a segment of its own; data,
# heap and stack share another (DS = ES = SS), as the compiler's code needs.
# The C++ side calls these with its arguments on the stack (regparm 0).

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        # DOS gives DS = ES = the PSP, and SS:SP as the header asks: the data segment.
        movw    %ds, %bx
        movw    %ss, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:data_segment
        # The code addresses the stack through ESP: its upper half must be zero.
        andl    $0xFFFF, %esp
        cld
        # DOS does not clear memory past the image.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorw    %ax, %ax
        rep stosb
        movw    %bx, kestrion_psp_segment
        # Every critical error comes to the program's own handler (25h); DOS puts
        # the old one back when the program ends.
        pushw   %ds
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $critical_error_handler, %dx
        movw    $0x2524, %ax
        int     $0x21
        popw    %ds
#ifdef KESTRION_DOS_PROFILE
        calll   kestrion_profile_start
#endif
        calll   kestrion_dos_main
        # Not reached: kestrion_dos_main ends the program.
        movb    $0x4C, %ah
        int     $0x21

# int 24h: AH bit 3 = "fail" allowed, bit 5 = "ignore" allowed; DI's low byte
# is the error code. The answer is "fail" when DOS 3.1+ takes it, else "ignore".
critical_error_handler:
        pushw   %ds
        pushw   %bx
        movw    %cs:data_segment, %bx
        movw    %bx, %ds
        movw    %di, %bx
        movb    %bl, kestrion_critical_code
        movb    $1, kestrion_critical_ran
        movb    $0, %al
        cmpb    $0, kestrion_fail_allowed
        je      1f
        testb   $0x08, %ah
        jz      1f
        movb    $3, %al
1:
        popw    %bx
        popw    %ds
        iret

data_segment:
        .word   0

# A register image for a software interrupt; its layout is DosRegisters' in
# dos_calls.h. Offsets: eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20,
# es 24 (0: the data segment), ds 26 (0: the data segment), flags 28.
# Nearly every call names no segment: it goes straight through, with DS and ES
# set to the data segment again after the interrupt whatever it did to them.
# The image is read and written through EBP, that is through SS, which is the
# data segment throughout.
.macro INTERRUPT name, number
        .globl  \name
\name:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %ebp          # the register image (4 pushes + the return)
        cmpl    $0, 24(%ebp)            # ES and DS both 0: the data segment
        jne     2f
1:
        movl    (%ebp), %eax
        movl    4(%ebp), %ebx
        movl    8(%ebp), %ecx
        movl    12(%ebp), %edx
        movl    16(%ebp), %esi
        movl    20(%ebp), %edi
        int     $\number
        pushfw
        movw    %cs:data_segment, %bp
        movw    %bp, %ds
        movw    %bp, %es
        movl    22(%esp), %ebp          # the image, above the saved flags
        movl    %eax, (%ebp)
        movl    %ebx, 4(%ebp)
        movl    %ecx, 8(%ebp)
        movl    %edx, 12(%ebp)
        movl    %esi, 16(%ebp)
        movl    %edi, 20(%ebp)
        popw    28(%ebp)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
2:
        # A segment named: set here, then the same way as any other call, with DS
        # set last (the loads go through SS).
        movw    24(%ebp), %ax
        testw   %ax, %ax
        jz      3f
        movw    %ax, %es
3:
        movw    26(%ebp), %ax
        testw   %ax, %ax
        jz      1b
        movw    %ax, %ds
        jmp     1b
.endm

        .section .text.kestrion_int21, "ax"
        INTERRUPT kestrion_int21, 0x21
        .section .text.kestrion_int10, "ax"
        INTERRUPT kestrion_int10, 0x10

# uint32 kestrion_exec(const char* program, void* parameter_block): 4Bh/00h.
# DOS 2 keeps no register of the caller's, not even SS:SP, so they are kept in
# the code segment. Gives 0, or 10000h + the DOS code.
        .section .text.kestrion_exec, "ax"
        .globl  kestrion_exec
kestrion_exec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    24(%esp), %edx
        movl    28(%esp), %ebx
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        movw    %cs:data_segment, %bx
        movw    %bx, %ds
        movw    %bx, %es
        movl    $0, %edx
        jnc     1f
        movzwl  %ax, %edx
        orl     $0x10000, %edx
1:
        movl    %edx, %eax
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
saved_ss:
        .word   0
saved_esp:
        .long   0

# uint8 kestrion_peek(uint16 segment, uint16 offset): a byte outside the data
# segment, such as the PSP's or the environment's.
        .section .text.kestrion_peek, "ax"
        .globl  kestrion_peek
kestrion_peek:
        pushw   %fs
        movw    6(%esp), %ax
        movw    %ax, %fs
        movzwl  10(%esp), %eax
        movzbl  %fs:(%eax), %eax
        popw    %fs
        retl

# kestrion_exit(uint8 code): 4Ch.
        .section .text.kestrion_exit, "ax"
        .globl  kestrion_exit
kestrion_exit:
#ifdef KESTRION_DOS_PROFILE
        calll   kestrion_profile_end
#endif
        movb    4(%esp), %al
        movb    $0x4C, %ah
        int     $0x21
1:      jmp     1b
