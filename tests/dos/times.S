// TIMES.COM: stays resident and notes the emulated time of the next
// programs' key reads (int 16h AH=00h or 10h): when one is asked for (W),
// when the BIOS hands the keystroke over (K), when a program is started
// (S, int 21h AH=4Bh) and when one ends (X, int 21h AH=4Ch). At that end
// it writes them to TIMES.BIN, six bytes each: the letter, a 0 byte, the
// low word of the BIOS tick count (40:6Ch) and the timer's count within
// that tick. The timer (PIT channel 0) is set to count down from 65536 to
// 1 once a tick, at 1,193,182 counts a second, so a time is
// ticks * 65536 + (65536 - count) counts.
#include "resident.inc"
    START install

old16:      .word 0, 0          // the BIOS keyboard handler
old21:      .word 0, 0          // DOS
used:       .word 0             // bytes of `notes` in use
fileName:   .asciz "TIMES.BIN"
notes:      .space 6 * 32
    CODE

// Appends a note of letter AL and the time now; keeps every register.
note:
    push    %ax
    push    %bx
    push    %dx
    push    %di
    push    %es
    mov     %cs:used, %di
    cmp     $6 * 32, %di
    jae     9f
    add     $notes, %di
    mov     %al, %cs:(%di)
    movb    $0, %cs:1(%di)
    mov     $0x40, %bx
    mov     %bx, %es
    cli
    xor     %al, %al            // latch channel 0's count
    out     %al, $0x43
    in      $0x40, %al
    mov     %al, %bl
    in      $0x40, %al
    mov     %al, %bh
    mov     %es:0x6C, %dx
    // A count that has just started over while the tick's interrupt waits
    // behind CLI belongs to the next tick.
    mov     $0x0A, %al          // the PIC's requests
    out     %al, $0x20
    in      $0x20, %al
    sti
    test    $1, %al
    jz      1f
    cmp     $0x8000, %bx
    jb      1f
    inc     %dx
1:  mov     %dx, %cs:2(%di)
    mov     %bx, %cs:4(%di)
    addw    $6, %cs:used
9:  pop     %es
    pop     %di
    pop     %dx
    pop     %bx
    pop     %ax
    ret

hook16:
    UNLESS_KEY_READ 2f
    push    %ax
    mov     $'W', %al
    call    note
    pop     %ax
    pushf
    lcall   *%cs:old16
    push    %ax
    mov     $'K', %al
    call    note
    pop     %ax
    iret
2:  ljmp    *%cs:old16

hook21:
    cmp     $0x4B, %ah
    jne     3f
    push    %ax
    mov     $'S', %al
    call    note
    pop     %ax
    ljmp    *%cs:old21
3:  cmp     $0x4C, %ah
    jne     2f
    push    %ax
    mov     $'X', %al
    call    note
    PUSH_ALL
    push    %ds
    push    %cs
    pop     %ds
    mov     $0x3C00, %ax        // int 21h AH=3Ch: create the file
    xor     %cx, %cx
    mov     $fileName, %dx
    DOS
    jc      1f
    mov     %ax, %bx
    mov     $0x4000, %ax        // write the notes
    mov     used, %cx
    mov     $notes, %dx
    DOS
    mov     $0x3E00, %ax        // close
    DOS
    movw    $0, used            // the next program's notes start afresh
1:  pop     %ds
    POP_ALL
    pop     %ax
2:  ljmp    *%cs:old21

install:
    // Channel 0 in mode 2, the rate generator, from 65536: the same tick
    // as the BIOS's mode 3, with a count that goes down one at a time.
    cli
    mov     $0x34, %al
    out     %al, $0x43
    xor     %al, %al
    out     %al, $0x40
    out     %al, $0x40
    sti
    TAKE_VECTOR 0x16, hook16, old16
    TAKE_VECTOR 0x21, hook21, old21
    STAY_RESIDENT install
