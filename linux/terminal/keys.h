// The bytes a terminal sends for keystrokes, turned into what the PC
// keyboard BIOS gives: ASCII | scan code << 8, with ASCII 0 for an extended
// key (cursor, editing and function keys). Pure: bytes and "the wait ran
// out" go in, keystrokes come out; the caller reads and waits.
#pragma once
#include "console/keystrokes.h"
#include <stdint.h>

// How long a lone Escape waits for the rest of a sequence that may follow.
constexpr int keyEscapeWaitMs = 50;

struct KeyDecoder {
    struct Entry {
        uint8_t bytes[15];
        uint8_t length;
        int keystroke;
    };
    Entry table[40]; // key strings of the terminal's own description
    int entries;
    bool utf8;          // input is UTF-8: a character is one keystroke
    uint8_t seq[32];    // the Escape sequence coming in
    int length;         // its bytes so far; 0 when none
    bool discarding;    // too long to be a key: dropped up to its end
    uint32_t codePoint; // UTF-8 character coming in
    int utf8Left;       // its continuation bytes still to come
    int out[64];        // keystrokes decoded and not yet taken
    int outHead, outCount;
};

void keyDecoderInit(KeyDecoder* d, bool utf8);

// Adds one of the terminal's key strings (an Escape sequence of 2 to 15
// bytes); it is matched before the common forms. False when not taken.
bool keyDecoderAdd(KeyDecoder* d, const char* bytes, int keystroke);

void keyDecoderFeed(KeyDecoder* d, uint8_t byte);

// Part of a keystroke is in: the caller waits keyEscapeWaitMs for more
// bytes, then calls keyDecoderTimeout if none came.
bool keyDecoderWaiting(const KeyDecoder* d);
void keyDecoderTimeout(KeyDecoder* d);

// The next decoded keystroke, or -1 when there is none.
int keyDecoderTake(KeyDecoder* d);
// Keystrokes decoded and not yet taken.
inline int keyDecoderReady(const KeyDecoder* d) {
    return d->outCount;
}
