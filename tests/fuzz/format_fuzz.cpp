// Arbitrary format strings with arbitrary arguments and room: the output
// stays within its room and is NUL-terminated, and a string the formatter
// refuses is refused whatever the arguments.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "linux/terminal/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    int p1, p2;
    memcpy(&p1, data, 4);
    memcpy(&p2, data + 4, 4);
    int room = 1 + (data[8] | data[9] << 8) % 4096;
    static char cap[8192];
    size_t n = size - 10 < sizeof cap - 1 ? size - 10 : sizeof cap - 1;
    memcpy(cap, data + 10, n);
    cap[n] = '\0';
    // a buffer of exactly `room` bytes, so AddressSanitizer sees any overrun
    char* out = static_cast<char*>(malloc(room));
    int length = termFormat(cap, p1, p2, out, room);
    if (length >= room || length < -1) abort();
    if (length >= 0 && out[length] != '\0') abort();
    if (!termFormatAccepts(cap) && length != -1) abort();
    free(out);
    return 0;
}
