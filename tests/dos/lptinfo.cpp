// LPTINFO.COM FILE: writes to FILE what the BIOS says of LPT1: its port
// (the word at 40:08h, 0 for none) and the status byte of int 17h AH=02h,
// three bytes in all, the port low byte first.
#include "dos/bios.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    uint16_t port = dos::peekWord(0x40, 0x08);
    uint8_t answer[3] = {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8),
                         dos::printerStatus(0)};
    dos::Regs r{0x3C00, 0, 0, dos::near(argv[1])}; // int 21h AH=3Ch: create file
    if (!dos::int21(r)) return 2;
    uint16_t handle = r.ax;
    r = dos::Regs{0x4000, handle, sizeof answer, dos::near(answer)}; // AH=40h: write
    bool ok = dos::int21(r) && r.ax == sizeof answer;
    r = dos::Regs{0x3E00, handle, 0, 0}; // AH=3Eh: close
    dos::int21(r);
    return ok ? 0 : 3;
}
