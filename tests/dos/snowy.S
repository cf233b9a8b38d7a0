// SNOWY.COM: fills the text page at B800h with white A's on blue over and
// over for a second, as fast as the CPU goes and without waiting for any
// retrace: on an IBM CGA that shows as snow.
    .code16
    .arch i8086
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    mov     $0x40, %ax
    mov     %ax, %ds
    mov     0x6C, %bx           // BIOS tick count, 18.2 a second
    add     $18, %bx
    mov     $0xB800, %ax
    mov     %ax, %es
1:  xor     %di, %di
    mov     $0x1F41, %ax
    mov     $2000, %cx
    rep stosw
    cmp     0x6C, %bx
    jne     1b
    mov     $0x4C00, %ax
    int     $0x21
