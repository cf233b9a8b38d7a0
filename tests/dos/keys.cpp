// KEYS.COM: puts keystrokes into the BIOS keyboard buffer for the next
// program. Each argument is one keystroke in hex, scan code then ASCII as
// int 16h returns it: KEYS 1C0D 3B00 is Enter, then F1.
#include "dos/bios.h"
#include "tests/dos/hex.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (dos::dos_storeKeystroke(parseHex(argv[i]))) return 1; // the buffer is full
    return 0;
}
