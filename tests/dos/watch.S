// WATCH.COM [N]: stays resident and watches the next programs.
//
// At every key read (int 16h AH=00h or 10h) it writes the screen as it
// stands to KEY1.SCR, KEY2.SCR and so on, before the BIOS returns the key:
// the screen the program shows while it waits. The form is SNAP.COM's:
// mode, columns, cursor column and row (from 0), then 25 rows of the
// active page of text memory.
//
// It records what a program sends to the device PRN through DOS in
// PRINTED.BIN: for each write, its length as a word and its bytes; FFFFh when
// the program closes the device. With N, opening PRN fails (the printer
// is not ready).
#include "resident.inc"
    START install

old16:      .word 0, 0          // the BIOS keyboard handler
old21:      .word 0, 0          // DOS
reads:      .byte '0'           // key reads so far, as a digit
failOpen:   .byte 0             // 1: opening PRN fails
prnHandle:  .word 0xFFFF        // the program's handle of PRN, while open
header:     .byte 0, 0, 0, 0    // mode, columns, cursor column, cursor row
closeMark:  .word 0xFFFF
length:     .word 0
scrName:    .asciz "KEY0.SCR"
capName:    .asciz "PRINTED.BIN"

    CODE

    KEY_READ_HOOK hook16, snapshot, old16

snapshot:
    SAVE_ALL
    push    %cs
    pop     %ds
    incb    reads
    mov     reads, %al
    mov     %al, scrName + 3

    WRITE_SCREEN scrName, header, 4, header
    RESTORE_ALL
    ret

hook21:
    cmp     $0x3D, %ah
    je      open21
    cmp     $0x40, %ah
    je      write21
    cmp     $0x3E, %ah
    je      close21
    cmp     $0x4C, %ah          // the program ends: its handles go
    jne     chain21
    movw    $0xFFFF, %cs:prnHandle
chain21:
    ljmp    *%cs:old21

// Open: is DS:DX the name PRN, in any case?
open21:
    push    %ax
    push    %si
    mov     %dx, %si
    mov     (%si), %ax
    and     $0xDFDF, %ax
    cmp     $0x5250, %ax        // "PR"
    jne     1f
    mov     2(%si), %ax
    and     $0xFFDF, %ax
    cmp     $0x004E, %ax        // "N", NUL
1:  pop     %si                 // pops keep the flags of the compare
    pop     %ax
    jne     chain21
    cmpb    $0, %cs:failOpen
    je      2f
    mov     $0x0002, %ax        // file not found
    stc
    sti
    lret    $2
2:  DOS
    jc      3f
    mov     %ax, %cs:prnHandle
3:  sti
    lret    $2

write21:
    cmp     %cs:prnHandle, %bx
    jne     chain21
    call    record
    jmp     chain21

close21:
    cmp     %cs:prnHandle, %bx
    jne     chain21
    push    %ds
    push    %dx
    push    %cx
    push    %cs
    pop     %ds
    mov     $closeMark, %dx
    xor     %cx, %cx            // the mark alone, no bytes
    call    record
    pop     %cx
    pop     %dx
    pop     %ds
    movw    $0xFFFF, %cs:prnHandle
    jmp     chain21

// Appends to PRINTED.BIN the word at CS:length and then CX bytes at DS:DX;
// CX = 0 appends the word at DS:DX instead, the close mark.
record:
    SAVE_ALL
    push    %ds
    pop     %es                 // ES:DX the bytes, CX their count
    push    %cs
    pop     %ds
    mov     %cx, length
    mov     %dx, %si
    mov     $0x3D01, %ax        // int 21h AH=3Dh: open for writing
    mov     $capName, %dx
    DOS
    jnc     1f
    mov     $0x3C00, %ax        // not there yet: create it
    xor     %cx, %cx
    DOS
    jc      9f
1:  mov     %ax, %bx
    mov     $0x4202, %ax        // int 21h AH=42h: to the end
    xor     %cx, %cx
    xor     %dx, %dx
    DOS
    mov     $length, %dx
    cmpw    $0, length
    jne     2f
    mov     %si, %dx            // the close mark in our own segment
2:  mov     $0x4000, %ax
    mov     $2, %cx
    DOS
    mov     length, %cx
    jcxz    3f
    mov     %si, %dx
    push    %ds
    push    %es
    pop     %ds
    mov     $0x4000, %ax
    DOS
    pop     %ds
3:  mov     $0x3E00, %ax
    DOS
9:  RESTORE_ALL
    ret

install:
    xor     %cx, %cx            // command tail: length, then the text
    mov     0x80, %cl
    mov     $0x81, %si
1:  jcxz    2f
    lodsb
    and     $0xDF, %al
    cmp     $'N', %al
    jne     3f
    movb    $1, failOpen
3:  loop    1b
2:  TAKE_VECTOR 0x16, hook16, old16
    TAKE_VECTOR 0x21, hook21, old21
    STAY_RESIDENT install
