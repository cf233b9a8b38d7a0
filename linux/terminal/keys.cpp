#include "linux/terminal/keys.h"
#include "console/text.h"
#include "linux/terminal/glyphs.h"

namespace {

constexpr uint8_t esc = 0x1B;
constexpr int outSize = sizeof(KeyDecoder::out) / sizeof(int);

void emit(KeyDecoder* d, int keystroke) {
    if (d->outCount == outSize) return; // full, like the BIOS buffer: dropped
    d->out[(d->outHead + d->outCount) % outSize] = keystroke;
    ++d->outCount;
}

void restart(KeyDecoder* d) {
    d->length = 0;
    d->discarding = false;
}

// Alt with a letter or digit: terminals send Escape and the character; the
// PC gives ASCII 0 and the key's scan code.
int altKey(uint8_t b) {
    static const char rows[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
    if (b >= 'a' && b <= 'z')
        for (int i = 0; i < static_cast<int>(sizeof rows); ++i)
            if (rows[i] == b) return keyAltQ + scanCodeKey(i);
    if (b >= '1' && b <= '9') return keyAlt1 + scanCodeKey(b - '1');
    if (b == '0') return keyAlt0;
    return 0;
}

// A byte that starts no sequence.
void plainByte(KeyDecoder* d, uint8_t b) {
    if (d->utf8 && b >= 0x80) {
        if (b >= 0xC2 && b <= 0xF4) {
            d->utf8Left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            d->codePoint = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
        }
        return; // a stray continuation byte, or no UTF-8 at all
    }
    switch (b) {
    case 0x00:
        emit(d, keyCtrlAt);
        break;
    case 0x7F:
        emit(d, keyBackspace);
        break; // the Backspace key of most terminals
    default:
        emit(d, b);
    }
}

// The number that starts a parameter list; -1 when there is none. Held at
// 100000 once past it: no key has a number that large.
int firstParameter(const uint8_t* p, int n) {
    int value = -1;
    for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value >= 100000 ? 100000 : (value < 0 ? 0 : value) * 10 + (p[i] - '0');
    return value;
}

// The cursor keys' final letters, alike in the CSI and SS3 forms (lower
// case: rxvt's modified arrows); 0 for any other.
int cursorKey(uint8_t final) {
    switch (final) {
    case 'A':
    case 'a':
        return keyUp;
    case 'B':
    case 'b':
        return keyDown;
    case 'C':
    case 'c':
        return keyRight;
    case 'D':
    case 'd':
        return keyLeft;
    case 'H':
        return keyHome;
    case 'F':
        return keyEnd;
    }
    return 0;
}

// F1 to F4 as the VT100's PF1 to PF4, the finals P to S, alike in the CSI
// and SS3 forms; 0 for any other.
int pfKey(uint8_t final) {
    return final >= 'P' && final <= 'S' ? functionKey(1 + final - 'P') : 0;
}

// ESC [ params final: the vt220 and xterm forms (modifiers ignored), and
// rxvt's, whose modifiers are the finals ^ $ @ and the letters a to d.
int csiKey(const uint8_t* p, int n) {
    uint8_t final = p[n - 1];
    if (n > 1 && p[0] >= '<' && p[0] <= '?') return 0; // private: reports, not keys
    for (int i = 0; i < n - 1; ++i)
        if (p[i] < '0' || p[i] > ';') return 0; // intermediates: no key has them
    int first = firstParameter(p, n - 1);
    if (int key = cursorKey(final)) return key;
    // ESC [ 1 ; 2 P is Shift-F1; ESC [ 24 ; 80 R would be a cursor report
    if (int key = pfKey(final)) return first <= 1 ? key : 0;
    switch (final) {
    case 'Z':
        return keyShiftTab;
    case '~':
    case '^':
    case '$':
    case '@':
        switch (first) {
        case 1:
        case 7:
            return keyHome;
        case 2:
            return keyInsert;
        case 3:
            return keyDelete;
        case 4:
        case 8:
            return keyEnd;
        case 5:
            return keyPgUp;
        case 6:
            return keyPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(first - 10);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(first - 11);
        case 23:
            return keyF11;
        case 24:
            return keyF12;
        }
        return 0;
    }
    return 0;
}

// ESC O final: application cursor keys, F1-F4, rxvt's Ctrl-arrows and the
// application keypad.
int ss3Key(uint8_t final) {
    if (int key = cursorKey(final)) return key;
    if (int key = pfKey(final)) return key;
    switch (final) {
    case 'M':
        return keyEnter; // keypad Enter
    case 'X':
        return '=';
    }
    if (final >= 'j' && final <= 'y') return "*+,-./0123456789"[final - 'j'];
    return 0;
}

struct Match {
    int exact;   // table entry equal to the sequence so far, or -1
    bool longer; // some longer entry starts with it
};

Match lookUp(const KeyDecoder* d) {
    Match m{-1, false};
    for (int i = 0; i < d->entries; ++i) {
        const KeyDecoder::Entry& e = d->table[i];
        if (e.length < d->length) continue;
        int k = 0;
        while (k < d->length && e.bytes[k] == d->seq[k]) ++k;
        if (k < d->length) continue;
        if (e.length == d->length)
            m.exact = i;
        else
            m.longer = true;
    }
    return m;
}

void feedSequence(KeyDecoder* d, uint8_t b);

} // namespace

void keyDecoderInit(KeyDecoder* d, bool utf8) {
    *d = KeyDecoder{};
    d->utf8 = utf8;
}

bool keyDecoderAdd(KeyDecoder* d, const char* bytes, int keystroke) {
    int n = textLength(bytes);
    if (n < 2 || n > 15 || bytes[0] != esc) return false;
    if (d->entries == static_cast<int>(sizeof d->table / sizeof d->table[0])) return false;
    KeyDecoder::Entry& e = d->table[d->entries++];
    for (int i = 0; i < n; ++i) e.bytes[i] = static_cast<uint8_t>(bytes[i]);
    e.length = static_cast<uint8_t>(n);
    e.keystroke = keystroke;
    return true;
}

void keyDecoderFeed(KeyDecoder* d, uint8_t b) {
    if (d->utf8Left > 0) {
        if ((b & 0xC0) == 0x80) {
            d->codePoint = d->codePoint << 6 | (b & 0x3F);
            if (--d->utf8Left == 0) {
                int byte = unicodeToCp437(d->codePoint);
                if (byte >= 0x80) emit(d, byte); // characters the PC lacks are dropped
            }
            return;
        }
        d->utf8Left = 0; // broken off: the byte stands on its own
    }
    if (d->length == 0) {
        if (b == esc) {
            d->seq[0] = esc;
            d->length = 1;
        } else {
            plainByte(d, b);
        }
        return;
    }
    feedSequence(d, b);
}

namespace {

void feedSequence(KeyDecoder* d, uint8_t b) {
    bool control = b < 0x20 || b >= 0x7F;
    if (d->discarding) {
        if (control) {
            restart(d);
            keyDecoderFeed(d, b);
        } else if (b >= 0x40) {
            restart(d); // the end of the over-long sequence
        }
        return;
    }
    if (d->length == static_cast<int>(sizeof d->seq)) {
        d->discarding = true;
        feedSequence(d, b);
        return;
    }
    d->seq[d->length++] = b;

    Match m = lookUp(d);
    if (m.longer) return;
    if (m.exact >= 0) {
        emit(d, d->table[m.exact].keystroke);
        restart(d);
        return;
    }

    uint8_t kind = d->seq[1];
    // A mouse report in xterm's first form, ESC [ M and three bytes of any
    // value (button, column, row): no key, however its bytes read.
    if (kind == '[' && d->length >= 3 && d->seq[2] == 'M') {
        if (d->length == 6) restart(d);
        return;
    }
    if (d->length == 2) {
        if (kind == '[' || kind == 'O') return;
        if (kind == esc) { // Escape, and perhaps the start of another sequence
            emit(d, keyEscape);
            d->length = 1;
            return;
        }
        int alt = altKey(kind);
        restart(d);
        if (alt) {
            emit(d, alt);
        } else { // Escape, then a key of its own
            emit(d, keyEscape);
            keyDecoderFeed(d, kind);
        }
        return;
    }
    if (control) { // breaks off the sequence, which is dropped
        restart(d);
        keyDecoderFeed(d, b);
        return;
    }
    if (kind == '[') {
        if (d->seq[2] == '[') { // the Linux console's F1-F5: ESC [ [ A to E
            if (d->length == 3) return;
            if (b >= 'A' && b <= 'E') emit(d, functionKey(1 + b - 'A'));
            restart(d);
            return;
        }
        if (b < 0x40 && b != '$') return; // parameters and intermediates so far
        int key = csiKey(d->seq + 2, d->length - 2);
        if (key) emit(d, key);
        restart(d);
        return;
    }
    // ESC O, perhaps with a modifier first (ESC O 5 A)
    if ((b >= '0' && b <= '9') || b == ';') return;
    int key = ss3Key(b);
    if (key) emit(d, key);
    restart(d);
}

} // namespace

bool keyDecoderWaiting(const KeyDecoder* d) {
    return d->length > 0 || d->utf8Left > 0;
}

void keyDecoderTimeout(KeyDecoder* d) {
    d->utf8Left = 0;
    if (d->length == 1) {
        emit(d, keyEscape); // a lone Escape
    } else if (d->length > 1 && !d->discarding) {
        Match m = lookUp(d);
        if (m.exact >= 0) emit(d, d->table[m.exact].keystroke);
    }
    restart(d);
}

int keyDecoderTake(KeyDecoder* d) {
    if (d->outCount == 0) return -1;
    int keystroke = d->out[d->outHead];
    d->outHead = (d->outHead + 1) % outSize;
    --d->outCount;
    return keystroke;
}
