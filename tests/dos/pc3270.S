// PC3270.COM MM: stays resident and makes the PC a 3270 PC for the next
// programs, as far as they can ask: it answers the control program's
// installation check (int 10h AX=3000h) with CX:DX pointing at a
// configuration table whose byte 02h, the monitor type, is MM in hex.
// Every other video call goes on to the BIOS.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    jmp     install

old10:      .word 0, 0          // the video BIOS
table:      .byte 0x01, 0x00, 0xFF, 0x00   // byte 02h: the monitor type
            .space 12

hook10:
    cmp     $0x3000, %ax
    jne     1f
    mov     %cs, %cx
    mov     $table, %dx
    iret
1:  ljmp    *%cs:old10

install:
    movzbw  0x80, %cx           // command tail: length, then the text
    mov     $0x81, %si
    xor     %bl, %bl            // the monitor type, from hex digits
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
3:  mov     %bl, table + 2
    mov     $0x3510, %ax        // int 21h AH=35h: get vector 10h in ES:BX
    int     $0x21
    mov     %bx, old10
    mov     %es, old10 + 2
    mov     $0x2510, %ax        // int 21h AH=25h: set vector to DS:DX
    mov     $hook10, %dx
    int     $0x21
    mov     $install + 15, %dx  // everything up to here, PSP included
    mov     $4, %cl
    shr     %cl, %dx
    mov     $0x3100, %ax        // int 21h AH=31h: stay resident, DX paragraphs
    int     $0x21
