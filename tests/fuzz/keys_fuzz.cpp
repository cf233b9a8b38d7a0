// The key decoder fed arbitrary bytes, with the short wait running out
// between them wherever the input says (0xFF, then anything but 0xFF; 0xFF
// twice is the byte 0xFF). Every keystroke is a PC one: ASCII in the low
// byte, and a scan code above it whenever the ASCII is 0. Then a sequence
// that is no key, whatever state came before: nothing of it comes out.
#include <stdint.h>
#include <stdlib.h>

#include "linux/terminal/keys.h"

namespace {

void check(KeyDecoder* d) {
    for (int k; (k = keyDecoderTake(d)) >= 0;) {
        if (k > 0xFFFF) abort();                       // more than ASCII and a scan code
        if ((k & 0xFF) == 0 && (k >> 8) == 0) abort(); // a 0 with no scan code after it
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static KeyDecoder d;
    keyDecoderInit(&d, data[0] & 1);
    // some terminal's own key strings, as a description gives them
    keyDecoderAdd(&d, "\x1bOA", keyUp);
    keyDecoderAdd(&d, "\x1b[11~", keyF1);
    keyDecoderAdd(&d, "\x1b[[A", keyF1);
    size_t i = 1;
    for (; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size) {
            if (data[++i] != 0xFF) {
                keyDecoderTimeout(&d);
                check(&d);
                continue;
            }
        }
        if (data[i] == 0xFE) break; // the rest makes the sequence that is no key
        keyDecoderFeed(&d, data[i]);
        check(&d);
    }
    keyDecoderTimeout(&d);
    check(&d);
    // ESC [ with parameters of any length, and a final
    // byte no key has: swallowed whole.
    keyDecoderFeed(&d, 0x1B);
    keyDecoderFeed(&d, '[');
    for (++i; i < size; ++i) keyDecoderFeed(&d, static_cast<uint8_t>(0x30 + data[i] % 0x10));
    keyDecoderFeed(&d, 'y');
    if (keyDecoderReady(&d) || keyDecoderWaiting(&d)) abort();
    return 0;
}
