// SQUEEZE.COM KK: stays resident over all the memory DOS gave it but the
// last KK (hex) kilobytes, which DOS then has free for the next program: a
// PC with little memory left, as resident programs leave it.
#include "resident.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    HEX_ARGUMENT                // the kilobytes to leave, into BL
    mov     0x02, %dx           // PSP: the segment just past our block
    mov     %cs, %ax
    sub     %ax, %dx            // the paragraphs we have
    xor     %bh, %bh
    mov     $6, %cl
    shl     %cl, %bx            // 64 paragraphs a kilobyte
    sub     %bx, %dx
    dec     %dx                 // the header DOS puts before the free block
    mov     $0x3100, %ax        // int 21h AH=31h: stay resident, DX paragraphs
    int     $0x21
