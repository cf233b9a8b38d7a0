// LPTSTAT.COM SS: stays resident and makes the printer BIOS report status
// SS (hex) for LPT1 to the next programs: int 17h AH=02h DX=0 returns AH =
// SS. Everything else, printing included, goes on to the BIOS.
#include "resident.inc"
    START install

old17:      .word 0, 0          // the printer BIOS
status:     .byte 0

    CODE

hook17:
    cmp     $0x02, %ah
    jne     1f
    test    %dx, %dx
    jnz     1f
    mov     %cs:status, %ah
    iret
1:  ljmp    *%cs:old17

install:
    HEX_ARGUMENT                // the status
    mov     %bl, status
    TAKE_VECTOR 0x17, hook17, old17
    STAY_RESIDENT install
