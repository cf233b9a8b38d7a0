// The few machine instructions the DOS back ends need: software interrupts,
// port I/O and memory outside the program's own segment. Each is a small
// 8086 routine in start.S; the C++ code, compiled for a 16-bit CPU without
// segments, reaches them as ordinary functions.
#pragma once
#include <stdint.h>

namespace dos {

// AX to DX around a software interrupt: what goes in, and what comes back.
struct Regs {
    uint16_t ax, bx, cx, dx;
};

extern "C" {
// int 10h, the video BIOS, with AX to DX from and back to *r. The routine
// keeps BP, SI, DI and ES, which some video BIOSes change.
void dos_int10(Regs* r);
// int 21h, DOS, likewise; true when DOS reports success (CF clear).
bool dos_int21(Regs* r);
// int 16h AH=base (00h, or 10h for the enhanced keyboard): the keystroke.
uint16_t dos_readKeystroke(uint8_t base);
// int 16h AH=base+1: whether a keystroke is waiting.
bool dos_keystrokeWaiting(uint8_t base);
// int 16h AH=05h: puts a keystroke into the BIOS buffer; 0, or 1 when full.
uint8_t dos_storeKeystroke(uint16_t keystroke);
// int 17h AH=02h: the status byte of printer `printer` (0 is LPT1).
uint8_t dos_printerStatus(uint16_t printer);
uint8_t dos_inb(uint16_t port);
void dos_outb(uint16_t port, uint8_t value);
uint8_t dos_peekByte(uint16_t segment, uint16_t offset);
uint16_t dos_peekWord(uint16_t segment, uint16_t offset);
// `words` 16-bit words from our segment to segment:offset.
void dos_copyWordsTo(uint16_t segment, uint16_t offset, const void* from, uint16_t words);
// Returns as the colour card's vertical retrace begins, interrupts off.
void dos_awaitRetrace();
void dos_interruptsOn();
// Interrupt `n` to segment:offset.
void dos_setVector(uint8_t n, uint16_t segment, uint16_t offset);
// `words` copies of `value` at segment:offset.
void dos_fillWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t words);
}

inline void int10(Regs& r) {
    dos_int10(&r);
}

// int 16h AH=00h returns the keystroke in AX, AH=01h says whether one is
// waiting; AH=10h and 11h are the same for the enhanced keyboard, whose
// F11, F12 and grey keys the old calls drop or rewrite. `base` is 00h or
// 10h.
inline uint16_t readKeystroke(uint8_t base) {
    return dos_readKeystroke(base);
}
inline bool keystrokeWaiting(uint8_t base) {
    return dos_keystrokeWaiting(base);
}

// int 17h AH=02h, the printer BIOS: the status byte of printer DX (0 is
// LPT1).
inline uint8_t printerStatus(uint16_t printer) {
    return dos_printerStatus(printer);
}

// int 21h, DOS, with DS:DX addressing our own segment. DOS returns its
// result in AX and reports failure in CF.
inline bool int21(Regs& r) {
    return dos_int21(&r);
}

// DS:DX of a DOS call for an object in the program's own segment.
inline uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint8_t inb(uint16_t port) {
    return dos_inb(port);
}
inline void outb(uint16_t port, uint8_t value) {
    dos_outb(port, value);
}

// A byte or word at seg:off, such as the BIOS data area at segment 40h.
inline uint8_t peekByte(uint16_t seg, uint16_t off) {
    return dos_peekByte(seg, off);
}
inline uint16_t peekWord(uint16_t seg, uint16_t off) {
    return dos_peekWord(seg, off);
}

// `words` 16-bit words from our segment to seg:off, such as text memory.
inline void copyWordsTo(uint16_t seg, uint16_t off, const void* from, uint16_t words) {
    dos_copyWordsTo(seg, off, from, words);
}

inline void awaitRetrace() {
    dos_awaitRetrace();
}
inline void interruptsOn() {
    dos_interruptsOn();
}

inline void fillWords(uint16_t seg, uint16_t off, uint16_t value, uint16_t words) {
    dos_fillWords(seg, off, value, words);
}

} // namespace dos
