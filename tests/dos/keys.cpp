// KEYS.COM: puts keystrokes into the BIOS keyboard buffer for the next
// program. Each argument is one keystroke in hex, scan code then ASCII as
// int 16h returns it: KEYS 1C0D 3B00 is Enter, then F1.
#include "tests/dos/hex.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        uint16_t cx = parseHex(argv[i]);
        uint16_t ax = 0x0500; // int 16h AH=05h: store keystroke CX
        asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "cc", "memory");
        if (ax & 0xFF) return 1; // AL = 1: the buffer is full
    }
    return 0;
}
