// PC3270.COM MM: stays resident and makes the PC a 3270 PC for the next
// programs, as far as they can ask: it answers the control program's
// installation check (int 10h AX=3000h) with CX:DX pointing at a
// configuration table whose byte 02h, the monitor type, is MM in hex.
// Every other video call goes on to the BIOS.
#include "resident.inc"
    START install

old10:      .word 0, 0          // the video BIOS
table:      .byte 0x01, 0x00, 0xFF, 0x00   // byte 02h: the monitor type
            .space 12

    CODE

hook10:
    cmp     $0x3000, %ax
    jne     1f
    mov     %cs, %cx
    mov     $table, %dx
    iret
1:  ljmp    *%cs:old10

install:
    HEX_ARGUMENT                // the monitor type
    mov     %bl, table + 2
    TAKE_VECTOR 0x10, hook10, old10
    STAY_RESIDENT install
