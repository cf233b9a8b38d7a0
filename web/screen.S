// SCREEN.COM: stays resident and tells the page what the PC shows.
//
// At every key read (int 16h AH=00h or 10h), whoever reads, and as each
// program ends, it writes SCREEN.BIN: a count of the writes so far (a word), whether a program is
// running (1) or the DOS prompt is reading (0), the video mode, the
// columns, the cursor column and row (from 0), then 25 rows of 80 cells
// (character, attribute) of the active text page. A program runs from its
// start through DOS (int 21h AH=4Bh) to its end (AH=4Ch, or AH=31h for one
// that stays resident); the copy made as a program ends, and the prompt's
// own reads, come with 0, which is how the page knows the PC idles. The
// prompt takes a key before it asks for it, so the copy at its read shows
// the screen from before that key: the first DOS idle call (int 28h) after
// each read makes one more, with what the key led to (a command's output,
// the next prompt).
//
// Written for the 8086, so it works on every PC the page offers.
#include "resident.inc"
    START install

old16:      .word 0, 0          // the BIOS keyboard handler
old21:      .word 0, 0          // DOS
header:     .word 0             // writes so far
running:    .byte 1             // this helper itself is the program now
mode:       .byte 0, 0, 0, 0    // mode, columns, cursor column, cursor row
old28:      .word 0, 0          // DOS idle
read:       .byte 0             // a key was read since the last copy
name:       .asciz "SCREEN.BIN"

    CODE

    KEY_READ_HOOK hook16, keyread, old16

// A key read: copy the screen now, and once more when DOS next idles, by
// when the key's echo is on the screen.
keyread:
    movb    $1, %cs:read
    jmp     snapshot

hook28:
    cmpb    $0, %cs:read
    je      1f
    movb    $0, %cs:read
    call    snapshot
1:  ljmp    *%cs:old28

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
    SAVE_ALL
    push    %cs
    pop     %ds
    incw    header
    WRITE_SCREEN name, header, 7, mode
    RESTORE_ALL
    ret

install:
    TAKE_VECTOR 0x16, hook16, old16
    TAKE_VECTOR 0x21, hook21, old21
    TAKE_VECTOR 0x28, hook28, old28
    STAY_RESIDENT install
