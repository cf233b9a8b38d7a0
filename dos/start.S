// Entry of a DOS .COM program: DOS loads the image at offset 100h of one
// 64 KB segment, right after the program segment prefix, with CS = DS =
// ES = SS and SP at the top of the segment.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    // The rest of the program is 386 code. Find out with 8086 instructions
    // first: on an 8086 or 186 flag bits 12 to 15 cannot be cleared, on a
    // 286 in real mode bits 12 to 14 cannot be set.
    pushf
    pop     %bx                 // the flags as DOS left them
    mov     %bx, %ax
    and     $0x0FFF, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    and     $0xF000, %ax
    cmp     $0xF000, %ax
    je      .Lnot386
    mov     %bx, %ax
    or      $0x7000, %ax
    push    %ax
    popf
    pushf
    pop     %ax
    push    %bx
    popf
    test    $0x7000, %ax
    jz      .Lnot386

    // g++ addresses the stack through ESP: its upper half must be zero.
    // A word boundary of four keeps 32-bit pushes aligned.
    cli
    and     $0xFFFC, %sp
    movzwl  %sp, %esp
    sti
    cld

    // DOS leaves whatever the previous program had in memory where .bss
    // lies, and C++ relies on it starting as zeros.
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb

    // The C++ side never returns: it ends through exit().
    jmp     dosMain

.Lnot386:
    mov     $.Lneeds386, %dx
    mov     $0x09, %ah          // int 21h AH=09h: write a $-terminated string
    int     $0x21
    mov     $0x4C01, %ax        // int 21h AH=4Ch: end with status 1
    int     $0x21

.Lneeds386:
    .ascii  "This program needs a 386 or later.\r\n$"
