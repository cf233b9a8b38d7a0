// SCREEN.COM: stays resident and tells the page what the PC shows.
//
// At every key read (int 16h AH=00h or 10h), whoever reads, and as each
// program ends, it writes SCREEN.BIN: a count of the writes so far (a word), whether a program is
// running (1) or the DOS prompt is reading (0), the video mode, the
// columns, the cursor column and row (from 0), then 25 rows of 80 cells
// (character, attribute) of the active text page. A program runs from its
// start through DOS (int 21h AH=4Bh) to its end (AH=4Ch, or AH=31h for one
// that stays resident); the copy made as a program ends, and the prompt's
// own reads, come with 0, which is how the page knows the PC idles.
//
// Written for the 8086, so it works on every PC the page offers.
    .code16
    .arch i8086
    .section .text.start, "ax"
    .globl _start
_start:
    jmp     install

old16:      .word 0, 0          // the BIOS keyboard handler
old21:      .word 0, 0          // DOS
header:     .word 0             // writes so far
running:    .byte 1             // this helper itself is the program now
mode:       .byte 0, 0, 0, 0    // mode, columns, cursor column, cursor row
name:       .asciz "SCREEN.BIN"

// Calls DOS itself, past this hook.
.macro DOS
    pushf
    lcall   *%cs:old21
.endm

hook16:
    cmp     $0x00, %ah
    je      1f
    cmp     $0x10, %ah
    jne     2f
1:  call    snapshot
2:  ljmp    *%cs:old16

hook21:
    cmp     $0x4B, %ah
    jne     1f
    movb    $1, %cs:running
    jmp     3f
1:  cmp     $0x4C, %ah
    jne     2f
    movb    $0, %cs:running     // the program's last screen, as it ends
    call    snapshot
    jmp     3f
2:  cmp     $0x31, %ah
    jne     3f
    movb    $0, %cs:running
3:  ljmp    *%cs:old21

snapshot:
    push    %ax
    push    %bx
    push    %cx
    push    %dx
    push    %si
    push    %di
    push    %ds
    push    %es
    push    %cs
    pop     %ds
    incw    header

    mov     $0x40, %ax          // BIOS data area
    mov     %ax, %es
    mov     %es:0x49, %al       // current video mode
    mov     %al, mode
    mov     %es:0x4A, %al       // columns
    mov     %al, mode + 1
    mov     %es:0x62, %bl       // active page
    xor     %bh, %bh
    shl     %bx
    mov     %es:0x50(%bx), %ax  // its cursor: AL column, AH row
    mov     %ax, mode + 2

    mov     $0x3C00, %ax        // int 21h AH=3Ch: create file
    xor     %cx, %cx
    mov     $name, %dx
    DOS
    jc      9f
    mov     %ax, %bx
    mov     $0x4000, %ax        // int 21h AH=40h: write
    mov     $7, %cx
    mov     $header, %dx
    DOS

    mov     mode + 1, %al       // 25 rows of up to 80 columns
    xor     %ah, %ah
    cmp     $80, %ax
    jbe     3f
    mov     $80, %ax
3:  mov     $50, %cx
    mul     %cx
    mov     %ax, %cx
    mov     %es:0x4E, %dx       // offset of the active page
    mov     $0xB800, %ax
    cmpb    $7, mode
    jne     4f
    mov     $0xB000, %ax
4:  push    %ds
    mov     %ax, %ds
    mov     $0x4000, %ax
    DOS
    pop     %ds

    mov     $0x3E00, %ax        // int 21h AH=3Eh: close
    DOS
9:  pop     %es
    pop     %ds
    pop     %di
    pop     %si
    pop     %dx
    pop     %cx
    pop     %bx
    pop     %ax
    ret

// Interrupt `vector` goes to `hook`; the old one is kept in `old`.
.macro TAKE_VECTOR vector, hook, old
    mov     $(0x3500 + \vector), %ax // int 21h AH=35h: get vector in ES:BX
    int     $0x21
    mov     %bx, \old
    mov     %es, \old + 2
    mov     $(0x2500 + \vector), %ax // int 21h AH=25h: set vector to DS:DX
    mov     $\hook, %dx
    int     $0x21
.endm

install:
    TAKE_VECTOR 0x16, hook16, old16
    TAKE_VECTOR 0x21, hook21, old21
    mov     $install + 15, %dx  // keep everything before install, PSP and all
    mov     $4, %cl
    shr     %cl, %dx
    mov     $0x3100, %ax        // int 21h AH=31h: stay resident
    int     $0x21
