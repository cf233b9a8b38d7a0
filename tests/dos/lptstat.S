// LPTSTAT.COM SS: stays resident and makes the printer BIOS report status
// SS (hex) for LPT1 to the next programs: int 17h AH=02h DX=0 returns AH =
// SS. Everything else, printing included, goes on to the BIOS.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    jmp     install

old17:      .word 0, 0          // the printer BIOS
status:     .byte 0

hook17:
    cmp     $0x02, %ah
    jne     1f
    test    %dx, %dx
    jnz     1f
    mov     %cs:status, %ah
    iret
1:  ljmp    *%cs:old17

install:
    movzbw  0x80, %cx           // command tail: length, then the text
    mov     $0x81, %si
    xor     %bl, %bl            // the status, from hex digits
1:  jcxz    3f
    lodsb
    dec     %cx
    cmp     $' ', %al
    je      1b
    sub     $'0', %al
    cmp     $9, %al
    jbe     2f
    and     $0xDF, %al          // a letter, in either case: A to F are 10 to 15
    sub     $7, %al
    cmp     $15, %al
    ja      3f
2:  shl     $4, %bl
    or      %al, %bl
    jmp     1b
3:  mov     %bl, status
    mov     $0x3517, %ax        // int 21h AH=35h: get vector 17h in ES:BX
    int     $0x21
    mov     %bx, old17
    mov     %es, old17 + 2
    mov     $0x2517, %ax        // int 21h AH=25h: set vector to DS:DX
    mov     $hook17, %dx
    int     $0x21
    mov     $install + 15, %dx  // everything up to here, PSP included
    mov     $4, %cl
    shr     %cl, %dx
    mov     $0x3100, %ax        // int 21h AH=31h: stay resident, DX paragraphs
    int     $0x21
