// Entry and machine-level helpers of a DOS .COM program whose C++ code has
// gone through msp430_to_8086.py: 8086 instructions only. The translated
// code keeps r12, r13, r14, r15 and r10 in AX, BX, CX, DX and SI, and the
// other registers in the words __r4 to __r11 below. Its calls take their
// first arguments in AX, BX, CX, DX (in that order), return in AX, and
// keep SI and those words; BP and DI are free for anyone.
//
// DOS loads the image at offset 100h of its memory block, right after the
// program segment prefix, with CS = DS = ES = SS and SP at the top of the
// block or of 64 KB, whichever is lower.
    .code16
    .arch i8086
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // The PSP's word at 2 is the segment just past the block DOS gave us:
    // the stack goes at its top, and the image with its data and stack
    // must fit below that.
    mov     0x02, %ax
    mov     %cs, %dx
    sub     %dx, %ax
    mov     $0xFFFE, %bx
    cmp     $0x1000, %ax
    jae     1f
    mov     $4, %cl
    shl     %cl, %ax
    mov     %ax, %bx
1:  cmp     $__memory_needed, %bx
    jb      .LnoMemory
    cli
    mov     %bx, %sp
    sti

    // DOS leaves whatever the previous program had in memory where .bss
    // lies, and C++ relies on it starting as zeros.
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %ax, %ax
    shr     $1, %cx             // a word at a time, and the odd byte
    rep stosw
    adc     %cx, %cx
    rep stosb

    // The C++ side never returns: it ends through exit().
    jmp     dosMain

.LnoMemory:
    mov     $.LnoMemoryText, %dx
    mov     $0x09, %ah          // int 21h AH=09h: write a $-terminated string
    int     $0x21
    mov     $0x4C01, %ax        // int 21h AH=4Ch: end with status 1
    int     $0x21

    .section .rodata
.LnoMemoryText:
    .ascii  "Not enough memory to run this program.\r\n$"

    .text

// memset(to, value, bytes), memcpy(to, from, bytes) and memmove, which the
// compiler calls itself for clearing and copying objects. ES = DS
// throughout.
    .globl memset
memset:
    mov     %di, %dx            // DI is the caller's r9
    mov     %ax, %di
    xchg    %ax, %bx            // AL: the value; BX: to
    mov     %al, %ah
    shr     $1, %cx             // a word at a time, and the odd byte
    rep stosw
    adc     %cx, %cx
    rep stosb
    mov     %bx, %ax
    mov     %dx, %di
    ret

    .globl memcpy
memcpy:
    push    %di                 // the caller's r9 and r10
    mov     %ax, %di
    mov     %si, %dx
    mov     %bx, %si
    shr     $1, %cx             // a word at a time, and the odd byte
    rep movsw
    adc     %cx, %cx
    rep movsb
    mov     %dx, %si
    pop     %di
    ret

// memmove(to, from, bytes): as memcpy, and right when the two overlap,
// from the end down when `to` lies above `from`. Its own section, dropped
// from a program that does not call it.
    .section .text.memmove, "ax"
    .globl memmove
memmove:
    push    %di                 // the caller's r9 and r10
    mov     %si, %dx
    mov     %ax, %di
    mov     %bx, %si
    cmp     %si, %di
    jbe     1f
    add     %cx, %si
    dec     %si
    add     %cx, %di
    dec     %di
    std
    rep movsb
    cld
    jmp     2f
1:  rep movsb
2:  mov     %dx, %si
    pop     %di
    ret

    .text

// Interrupt `vector` with AX to DX from the Regs at AX, and what it leaves
// in them written back there; the flags stay as the interrupt left them, DI
// is lost.
.macro INT_WITH_REGS vector
    mov     %ax, %di
    push    %di
    mov     (%di), %ax
    mov     2(%di), %bx
    mov     4(%di), %cx
    mov     6(%di), %dx
    int     $\vector
    pop     %di
    mov     %ax, (%di)
    mov     %bx, 2(%di)
    mov     %cx, 4(%di)
    mov     %dx, 6(%di)
.endm

// void dos_int10(Regs* r): int 10h with AX to DX from and back to *r.
// Some video BIOSes change BP, SI, DI or ES.
    .globl dos_int10
dos_int10:
    push    %si
    push    %di
    push    %es
    INT_WITH_REGS 0x10
    pop     %es
    pop     %di
    pop     %si
    ret

// bool dos_int21(Regs* r): int 21h likewise; true when DOS left CF clear.
    .globl dos_int21
dos_int21:
    push    %si
    push    %di
    INT_WITH_REGS 0x21
    mov     $0, %ax
    jc      1f
    inc     %ax
1:  pop     %di
    pop     %si
    ret

// uint16_t dos_readKeystroke(uint8_t base): int 16h AH=base.
    .globl dos_readKeystroke
dos_readKeystroke:
    mov     %al, %ah
    int     $0x16
    ret

// bool dos_keystrokeWaiting(uint8_t base): int 16h AH=base+1; ZF set when
// no keystroke is waiting.
    .globl dos_keystrokeWaiting
dos_keystrokeWaiting:
    mov     %al, %ah
    inc     %ah
    int     $0x16
    mov     $0, %ax
    jz      1f
    inc     %ax
1:  ret

// uint8_t dos_storeKeystroke(uint16_t keystroke): int 16h AH=05h with CX;
// AL = 1 when the buffer is full.
    .globl dos_storeKeystroke
dos_storeKeystroke:
    mov     %ax, %cx
    mov     $0x0500, %ax
    int     $0x16
    xor     %ah, %ah
    ret

// uint8_t dos_printerStatus(uint16_t printer): int 17h AH=02h, AH back.
    .globl dos_printerStatus
dos_printerStatus:
    mov     %ax, %dx
    mov     $0x0200, %ax
    int     $0x17
    mov     %ah, %al
    xor     %ah, %ah
    ret

// uint8_t dos_inb(uint16_t port) and void dos_outb(uint16_t port, uint8_t value).
    .globl dos_inb
dos_inb:
    mov     %ax, %dx
    in      %dx, %al
    xor     %ah, %ah
    ret

    .globl dos_outb
dos_outb:
    mov     %ax, %dx
    mov     %bl, %al
    out     %al, %dx
    ret

// uint8_t dos_peekByte(uint16_t seg, uint16_t off), uint16_t
// dos_peekWord(uint16_t seg, uint16_t off): memory outside our segment.
    .globl dos_peekByte
dos_peekByte:
    push    %ds
    mov     %ax, %ds
    mov     (%bx), %al
    pop     %ds
    xor     %ah, %ah
    ret

    .globl dos_peekWord
dos_peekWord:
    push    %ds
    mov     %ax, %ds
    mov     (%bx), %ax
    pop     %ds
    ret

// void dos_copyWordsTo(uint16_t seg, uint16_t off, const void* from,
// uint16_t words): from our segment to seg:off, such as text memory.
    .globl dos_copyWordsTo
dos_copyWordsTo:
    push    %es
    push    %di                 // the caller's r9 and r10
    mov     %ax, %es
    mov     %bx, %di
    mov     %si, %ax
    mov     %cx, %si
    mov     %dx, %cx
    rep movsw
    mov     %ax, %si
    pop     %di
    pop     %es
    ret

// void dos_fillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t
// words): `words` copies of `value` at seg:off, such as blank text cells.
    .globl dos_fillWords
dos_fillWords:
    push    %es
    push    %di                 // the caller's r9
    mov     %ax, %es
    mov     %bx, %di
    mov     %cx, %ax
    mov     %dx, %cx
    rep stosw
    pop     %di
    pop     %es
    ret

// void dos_awaitRetrace(): returns as the colour card's vertical retrace
// begins (3DAh bit 3 set), so that the writes to its text memory that
// follow fall in the blank before the next frame: on an IBM CGA one made
// while it displays shows as snow. It returns with interrupts off, so that
// none delays those writes into the frame; dos_interruptsOn puts them back.
    .globl dos_awaitRetrace
dos_awaitRetrace:
    sti
    mov     $0x3DA, %dx
1:  in      %dx, %al            // out of a retrace under way
    test    $8, %al
    jnz     1b
2:  sti                         // to the start of the next, read with
    nop                         // interrupts off, let in between reads
    cli                         // (STI takes effect after the next one)
    in      %dx, %al
    test    $8, %al
    jz      2b
    ret

    .globl dos_interruptsOn
dos_interruptsOn:
    sti
    ret

// void dos_setVector(uint8_t n, uint16_t seg, uint16_t off): interrupt n
// to seg:off, through int 21h AH=25h.
    .globl dos_setVector
dos_setVector:
    push    %ds
    mov     %cx, %dx
    mov     %bx, %ds
    mov     $0x25, %ah          // AL: n
    int     $0x21
    pop     %ds
    ret

// On Ctrl-Break the BIOS puts a keystroke of 0 into its buffer and calls
// int 1Bh, where DOS notes it, to print "^C" over the screen at its next
// call and end the program through int 23h. This handler, on both, lets
// the program go on with the keystroke as a key like any other.
    .globl ignoreBreak
ignoreBreak:
    iret

// A printer that is off or out of paper makes DOS ask "Abort, Retry,
// Ignore, Fail?" over the screen. This int 24h handler answers Fail (AL =
// 3), so the write just fails and the form goes on; DOS restores its own
// handler when the program ends.
    .globl failCriticalError
failCriticalError:
    mov     $3, %al
    iret

// The msp430 registers the 8086 has no room for.
    .bss
    .p2align 1
    .globl __r4, __r5, __r6, __r7, __r8, __r9, __r11
__r4:   .space 2
__r5:   .space 2
__r6:   .space 2
__r7:   .space 2
__r8:   .space 2
__r9:   .space 2
__r11:  .space 2

    .section .note.GNU-stack, "", @progbits
