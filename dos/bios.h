// The few machine instructions the DOS back ends need: software interrupts,
// port I/O and memory outside the program's own segment. g++ has no far
// pointers in C++, so each far access loads ES, does its work and restores
// ES, because the code g++ generates assumes ES = DS everywhere.
#pragma once
#include <stdint.h>

namespace dos {

// AX to DX around a software interrupt: what goes in, and what comes back.
struct Regs {
    uint16_t ax, bx, cx, dx;
};

// int 10h, the video BIOS. Some video BIOSes change BP, SI, DI or ES, and a
// few the upper halves of 32-bit registers, which g++ keeps pointers in, so
// all of those are saved here.
inline void int10(Regs& r) {
    asm volatile("pushl %%ebp\n\t"
                 "pushl %%esi\n\t"
                 "pushl %%edi\n\t"
                 "pushw %%es\n\t"
                 "int $0x10\n\t"
                 "popw %%es\n\t"
                 "popl %%edi\n\t"
                 "popl %%esi\n\t"
                 "popl %%ebp"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "cc", "memory");
}

// int 16h, the keyboard BIOS. AH=00h returns the keystroke in AX, AH=01h
// also sets ZF when none is waiting; AH=10h and 11h are the same for the
// enhanced keyboard, whose F11, F12 and grey keys the old calls drop or
// rewrite. `base` is 00h or 10h. It changes nothing else.
inline uint16_t readKeystroke(uint8_t base) {
    uint16_t ax = static_cast<uint16_t>(base << 8);
    asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    return ax;
}
inline bool keystrokeWaiting(uint8_t base) {
    uint16_t ax = static_cast<uint16_t>((base + 1) << 8);
    bool none;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
    return !none;
}

// int 17h AH=02h, the printer BIOS: the status byte of printer DX (0 is
// LPT1) in AH. It changes nothing else.
inline uint8_t printerStatus(uint16_t printer) {
    uint16_t ax = 0x0200;
    asm volatile("int $0x17" : "+a"(ax) : "d"(printer) : "cc", "memory");
    return static_cast<uint8_t>(ax >> 8);
}

// int 21h, DOS, with DS:DX addressing our own segment. DOS returns its
// result in AX and reports failure in CF; for the calls made here (open,
// write, close, device control, set vector, exit) it keeps BX, CX and DX,
// but they are declared changed all the same: it costs nothing.
inline bool int21(Regs& r) {
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 :
                 : "memory");
    return !failed;
}

// DS:DX of a DOS call for an object in the program's own segment.
inline uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint8_t inb(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}
inline void outb(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// A byte or word at seg:off, such as the BIOS data area at segment 40h.
inline uint8_t peekByte(uint16_t seg, uint16_t off) {
    uint8_t value;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "movb %%es:(%2), %0\n\t"
                 "popw %%es"
                 : "=q"(value)
                 : "r"(seg), "r"(static_cast<uint32_t>(off))
                 : "memory");
    return value;
}
inline uint16_t peekWord(uint16_t seg, uint16_t off) {
    uint16_t value;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "movw %%es:(%2), %0\n\t"
                 "popw %%es"
                 : "=r"(value)
                 : "r"(seg), "r"(static_cast<uint32_t>(off))
                 : "memory");
    return value;
}

// `words` 16-bit words from our segment to seg:off, such as text memory.
inline void copyWordsTo(uint16_t seg, uint16_t off, const void* from, uint16_t words) {
    uint32_t di = off, cx = words;
    const void* si = from;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsw\n\t"
                 "popw %%es"
                 : "+D"(di), "+S"(si), "+c"(cx)
                 : "r"(seg)
                 : "memory");
}

} // namespace dos
