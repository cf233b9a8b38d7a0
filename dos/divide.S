// Division, remainder, 32-bit multiplication and 32-bit shifts, which the
// compiler calls by their msp430 names, as 8086 code. They take their
// arguments as the translated code passes them: words in AX, BX, CX, DX
// in that order, a 32-bit value as two (low word first, so AX:BX is one
// and CX:DX the next); they return in AX, or AX:BX. Like any callee they
// keep SI, DI and the memory registers; BP is free.
//
// Dividing by zero gives what the msp430's own helpers (shift and
// subtract) give: a quotient of 0, or 1 when the dividend is 0 too, and a
// remainder equal to the dividend. The most negative number divided by -1
// is itself, remainder 0. The signed forms divide the magnitudes without
// sign, as those helpers do: the 8086's IDIV faults on -32768 / -1 and
// even on a quotient of -32768.
    .code16
    .arch i8086

    .section .text.__mspabi_div16, "ax"
    .globl __mspabi_divu, __mspabi_remu, __mspabi_divi, __mspabi_remi

// AX / BX without sign: the quotient in AX, the remainder in DX.
__mspabi_divu:
    xor     %dx, %dx
    test    %bx, %bx
    jz      1f
    div     %bx
    ret
1:  mov     %ax, %dx            // by zero: the dividend remains
    cmp     $1, %ax             // CF: the dividend is 0
    sbb     %ax, %ax
    neg     %ax
    ret

__mspabi_remu:
    call    __mspabi_divu
    mov     %dx, %ax
    ret

// |AX| / |BX| without sign, as __mspabi_divu.
.Ldivide_magnitudes16:
    test    %ax, %ax
    jns     1f
    neg     %ax                 // -32768 stays 8000h: its magnitude
1:  test    %bx, %bx
    jns     __mspabi_divu
    neg     %bx
    jmp     __mspabi_divu

__mspabi_divi:
    mov     %ax, %bp
    xor     %bx, %bp            // the sign of BP: the quotient's
    call    .Ldivide_magnitudes16
    test    %bp, %bp
    jns     1f
    neg     %ax
1:  ret

__mspabi_remi:
    mov     %ax, %bp            // the remainder has the dividend's sign
    call    .Ldivide_magnitudes16
    mov     %dx, %ax
    test    %bp, %bp
    jns     1f
    neg     %ax
1:  ret

    .section .text.__mspabi_div32, "ax"
    .globl __mspabi_divul, __mspabi_remul, __mspabi_divli, __mspabi_remli

// BX:AX / DX:CX without sign: the quotient in BX:AX, the remainder in
// DX:CX. One bit a round, the remainder growing in DI:SI.
__mspabi_divul:
    push    %si
    push    %di
    mov     %cx, %si
    or      %dx, %si
    jnz     1f
    mov     %ax, %cx            // by zero: the dividend remains
    mov     %bx, %dx
    or      %ax, %si
    or      %bx, %si
    cmp     $1, %si             // CF: the dividend is 0
    mov     $0, %ax
    mov     $0, %bx
    adc     $0, %ax
    jmp     5f
1:  xor     %si, %si
    xor     %di, %di
    mov     $32, %bp
2:  shl     %ax
    rcl     %bx
    rcl     %si
    rcl     %di
    jc      3f                  // 33 bits: more than any divisor
    cmp     %dx, %di
    jb      4f
    ja      3f
    cmp     %cx, %si
    jb      4f
3:  sub     %cx, %si
    sbb     %dx, %di
    inc     %ax                 // its low bit, 0 after the shift
4:  dec     %bp
    jnz     2b
    mov     %si, %cx
    mov     %di, %dx
5:  pop     %di
    pop     %si
    ret

__mspabi_remul:
    call    __mspabi_divul
    mov     %cx, %ax
    mov     %dx, %bx
    ret

// |BX:AX| / |DX:CX| without sign, as __mspabi_divul.
.Ldivide_magnitudes32:
    test    %bx, %bx
    jns     1f
    neg     %bx
    neg     %ax
    sbb     $0, %bx
1:  test    %dx, %dx
    jns     __mspabi_divul
    neg     %dx
    neg     %cx
    sbb     $0, %dx
    jmp     __mspabi_divul

__mspabi_divli:
    mov     %bx, %bp
    xor     %dx, %bp
    push    %bp                 // its sign: the quotient's
    call    .Ldivide_magnitudes32
    jmp     1f

__mspabi_remli:
    push    %bx                 // the remainder has the dividend's sign
    call    .Ldivide_magnitudes32
    mov     %cx, %ax
    mov     %dx, %bx
1:  pop     %bp
    test    %bp, %bp
    jns     2f
    neg     %bx
    neg     %ax
    sbb     $0, %bx
2:  ret

// BX:AX * DX:CX, the low 32 bits of the product in BX:AX.
    .section .text.__mspabi_mpyl, "ax"
    .globl __mspabi_mpyl
__mspabi_mpyl:
    push    %si
    mov     %ax, %si            // the low words
    mov     %dx, %bp            // the second's high word
    mul     %cx
    push    %ax
    push    %dx                 // low * low, as 32 bits
    mov     %bx, %ax
    mul     %cx
    mov     %ax, %bx            // high * low, its low word
    mov     %si, %ax
    mul     %bp
    add     %ax, %bx            // low * high, its low word
    pop     %dx
    add     %dx, %bx
    pop     %ax
    pop     %si
    ret

// BX:AX shifted by CX bits: left, right without sign, right with sign.
    .section .text.__mspabi_shift32, "ax"
    .globl __mspabi_slll, __mspabi_srll, __mspabi_sral
__mspabi_slll:
    jcxz    2f
1:  shl     %ax
    rcl     %bx
    loop    1b
2:  ret

__mspabi_srll:
    jcxz    2f
1:  shr     %bx
    rcr     %ax
    loop    1b
2:  ret

__mspabi_sral:
    jcxz    2f
1:  sar     %bx
    rcr     %ax
    loop    1b
2:  ret

    .section .note.GNU-stack, "", @progbits
