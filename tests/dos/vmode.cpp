// VMODE.COM MM [FF]: sets the video mode MM (hex) through the BIOS, so a
// test can start a program in the monochrome mode 7, a 40-column mode or a
// graphics mode; with FF, then loads the ROM font of int 10h AX=11FFh
// (12h: the 8 x 8 font, 43 rows on an EGA, 50 on a VGA).
#include "dos/bios.h"
#include "tests/dos/hex.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    dos::Regs r{static_cast<uint16_t>(parseHex(argv[1]) & 0xFF), 0, 0, 0}; // int 10h AH=00h
    dos::int10(r);
    if (argc > 2) {
        r = dos::Regs{static_cast<uint16_t>(0x1100 | (parseHex(argv[2]) & 0xFF)), 0, 0, 0};
        dos::int10(r); // BL = 0: font block 0
    }
    return 0;
}
