// VMODE.COM: sets the video mode given in hex through the BIOS, so a test
// can start a program in the monochrome mode 7 or in a graphics mode.
#include "dos/bios.h"
#include "tests/dos/hex.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    dos::Regs r{static_cast<uint16_t>(parseHex(argv[1]) & 0xFF), 0, 0, 0}; // int 10h AH=00h
    dos::int10(r);
    return 0;
}
