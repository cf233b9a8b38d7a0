// Words from outside the program on their way to standard error, which is
// usually the terminal: a print server's names and reasons, a queue's name,
// a path, the system's error text. A control character among them would
// act there (retitle the window, clear it, move the cursor) instead of
// showing, so each one is shown as an escape: \e for Escape, \xNN for the
// rest. In a UTF-8 locale that is also U+0080 to U+009F (the 8-bit
// controls, which some terminals act on) and every byte that is no UTF-8;
// in any other locale the bytes 0x80 to 0x9F, which an 8-bit terminal
// takes as controls. Shared by the program and its print program: no
// allocation, no library beyond getenv.
#pragma once

#include <stddef.h>
#include <stdlib.h>

// Whether the locale's characters are UTF-8: the first of LC_ALL, LC_CTYPE
// and LANG that is set names its character set ("UTF-8", "utf8").
inline bool shownTextUtf8() {
    static const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* value = nullptr;
    for (const char* name : names)
        if ((value = getenv(name)) && *value) break;
    if (!value || !*value) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    static const char* const words[] = {"utf-8", "utf8"};
    for (const char* p = value; *p; ++p)
        for (const char* word : words) {
            int i = 0;
            while (word[i] && lower(p[i]) == word[i]) ++i;
            if (!word[i]) return true;
        }
    return false;
}

// The length of the UTF-8 character that starts `s` (`left` bytes there):
// 0 when the bytes are no UTF-8, -1 when it is cut off by their end.
inline int shownTextCharLength(const unsigned char* s, size_t left) {
    unsigned char b = s[0], low = 0x80, high = 0xBF; // the second byte's range
    int n;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;  // no overlong forms
        if (b == 0xED) high = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if (static_cast<size_t>(i) >= left) return -1;
        if (s[i] < (i == 1 ? low : 0x80) || s[i] > (i == 1 ? high : 0xBF)) return 0;
    }
    return n;
}

struct ShownText {
    size_t length; // bytes written to `out`
    size_t used;   // bytes of `in` they show
};

// The `length` bytes of `in` into `out` (`room` bytes), shown safely as
// said above; line ends kept where `keepLineEnds`. It stops where the next
// character's form would not fit, and, where `more` bytes are to follow,
// before a UTF-8 character cut off by the end of `in`: `used` tells.
inline ShownText shownText(const char* in, size_t length, char* out, size_t room, bool utf8,
                           bool keepLineEnds, bool more) {
    static const char hex[] = "0123456789abcdef";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(in);
    ShownText r = {0, 0};
    while (r.used < length) {
        unsigned char b = s[r.used];
        size_t n = 1;      // bytes of `in` this character takes
        bool safe = false; // shown as it is
        if (b >= 0x20 && b < 0x7F) {
            safe = true;
        } else if (b == '\n') {
            safe = keepLineEnds;
        } else if (b >= 0x80 && utf8) {
            int c = shownTextCharLength(s + r.used, length - r.used);
            if (c < 0 && more) break; // the rest of it comes with the next part
            if (c > 0) {
                n = static_cast<size_t>(c);
                safe = !(b == 0xC2 && s[r.used + 1] <= 0x9F); // U+0080 to U+009F
            }
        } else if (b >= 0xA0) {
            safe = true; // a printable 8-bit character
        }
        if (safe) {
            if (r.length + n > room) break;
            for (size_t i = 0; i < n; ++i) out[r.length++] = in[r.used + i];
        } else {
            // Each byte of a C1 character as \xNN, so it stays readable as bytes.
            size_t width = b == 0x1B ? 2 : 4 * n;
            if (r.length + width > room) break;
            for (size_t i = 0; i < n; ++i) {
                unsigned char c = s[r.used + i];
                out[r.length++] = '\\';
                if (c == 0x1B) {
                    out[r.length++] = 'e';
                    continue;
                }
                out[r.length++] = 'x';
                out[r.length++] = hex[c >> 4];
                out[r.length++] = hex[c & 15];
            }
        }
        r.used += n;
    }
    return r;
}
