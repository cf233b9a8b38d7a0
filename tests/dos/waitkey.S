// WAITKEY.COM: waits for a key (int 16h AH=00h), so that the screen as the
// last program left it is shown, and seen by WATCH.COM, for as long as the
// test needs.
    .code16
    .arch i8086
    .section .text.start, "ax"
    .globl _start
_start:
    xor     %ah, %ah
    int     $0x16
    mov     $0x4C00, %ax
    int     $0x21
