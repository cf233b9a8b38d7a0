// SNOWY.COM: copies the text page at B800h onto itself over and over for a
// second, as fast as the CPU goes and without waiting for any retrace. The
// picture never changes, so a frame drawn while it writes can only differ
// from the screen before by snow: on an IBM CGA that shows, elsewhere
// nothing does.
    .code16
    .arch i8086
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    xor     %ax, %ax
    mov     %ax, %ds
    mov     0x46C, %bx          // BIOS tick count (40:6Ch), 18.2 a second
    add     $18, %bx
1:  mov     $0xB800, %ax
    mov     %ax, %ds
    mov     %ax, %es
    xor     %si, %si
    xor     %di, %di
    mov     $2000, %cx
    rep movsw
    xor     %ax, %ax
    mov     %ax, %ds
    cmp     0x46C, %bx
    jne     1b
    mov     $0x4C00, %ax
    int     $0x21
