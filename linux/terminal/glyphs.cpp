/*
 * Turns each code page 437 byte into something a terminal can print, working from constant tables.
 * One path goes from byte to Unicode code point to UTF-8, and its results for all 256 bytes are
 * also stored in a table built at compile time. The other path looks up which cell edges a
 * line-drawing byte touches and picks a VT100 letter or an ASCII character from that. Nothing here
 * changes at run time, so calls need no particular order.
 */
#include "linux/terminal/glyphs.h"

namespace {

// What the PC shows for bytes 0x00-0x1F (byte 0 as a blank) and 0x7F.
constexpr uint16_t low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Bytes 0x80-0xFF of code page 437.
constexpr uint16_t high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Which way each line-drawing byte 0xB3-0xDA reaches out of its cell.
enum : uint8_t { up = 1, down = 2, left = 4, right = 8 };
// Indexed by byte - 0xB3, so the order of the 40 rows is what ties them to their bytes: 0xC4 is
// row 17. Single and double lines with the same shape share a value.
constexpr uint8_t arms[0xDA - 0xB3 + 1] = {
    up | down,                // B3 │
    up | down | left,         // B4 ┤
    up | down | left,         // B5 ╡
    up | down | left,         // B6 ╢
    down | left,              // B7 ╖
    down | left,              // B8 ╕
    up | down | left,         // B9 ╣
    up | down,                // BA ║
    down | left,              // BB ╗
    up | left,                // BC ╝
    up | left,                // BD ╜
    up | left,                // BE ╛
    down | left,              // BF ┐
    up | right,               // C0 └
    up | left | right,        // C1 ┴
    down | left | right,      // C2 ┬
    up | down | right,        // C3 ├
    left | right,             // C4 ─
    up | down | left | right, // C5 ┼
    up | down | right,        // C6 ╞
    up | down | right,        // C7 ╟
    up | right,               // C8 ╚
    down | right,             // C9 ╔
    up | left | right,        // CA ╩
    down | left | right,      // CB ╦
    up | down | right,        // CC ╠
    left | right,             // CD ═
    up | down | left | right, // CE ╬
    up | left | right,        // CF ╧
    up | left | right,        // D0 ╨
    down | left | right,      // D1 ╤
    down | left | right,      // D2 ╥
    up | right,               // D3 ╙
    up | right,               // D4 ╘
    down | right,             // D5 ╒
    down | right,             // D6 ╓
    up | down | left | right, // D7 ╫
    up | down | left | right, // D8 ╪
    up | left,                // D9 ┘
    down | right,             // DA ┌
};

int armsOf(uint8_t byte) {
    // No table entry is 0, so 0 can only mean that the byte draws no line.
    return byte >= 0xB3 && byte <= 0xDA ? arms[byte - 0xB3] : 0;
}

constexpr uint16_t unicodeOf(uint8_t byte) {
    if (byte < 0x20) return low[byte];
    // Must come before the next test, which would return 0x7F unchanged, a control character.
    if (byte == 0x7F) return 0x2302; // ⌂
    if (byte < 0x80) return byte;
    return high[byte - 0x80];
}

// Writes no NUL, so the caller goes by the returned length and provides room for 3 bytes. No code
// point in the tables exceeds 0xFFFF, so a four-byte form is never needed.
constexpr int utf8Of(uint8_t byte, char* out) {
    unsigned cp = unicodeOf(byte);
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    // Byte 0x80 is U+00C7 and becomes C3 87.
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Byte 0xC4 is U+2500 and becomes E2 94 80.
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

} // namespace

constexpr Utf8Forms utf8Forms() {
    // Zeroed first, so the bytes past a short form's length are 0 when a whole entry is copied.
    Utf8Forms t{};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        t.of[b].length = static_cast<uint8_t>(utf8Of(static_cast<uint8_t>(b), t.of[b].bytes));
    return t;
}

// The extern declaration in glyphs.h gives this table external linkage; constexpr alone would keep
// it local to this source file.
constexpr Utf8Forms cp437Utf8 = utf8Forms();

uint16_t cp437ToUnicode(uint8_t byte) {
    return unicodeOf(byte);
}

// Searches only the upper half: U+00E9 is found at index 2 and gives 0x82, while ASCII and the
// symbols shown for bytes below 0x20 give -1.
int unicodeToCp437(uint32_t codePoint) {
    for (int i = 0; i < 128; ++i)
        if (high[i] == codePoint) return 0x80 + i;
    return -1;
}

int cp437ToUtf8(uint8_t byte, char* out) {
    return utf8Of(byte, out);
}

// The cases cover every combination in the arms table, so only bytes that draw no line reach the
// default. For example, 0xC9 has down and right and gives 'l', as 0xDA does.
char cp437ToAcs(uint8_t byte) {
    switch (armsOf(byte)) {
    case down | right:
        return 'l';
    case down | left:
        return 'k';
    case up | right:
        return 'm';
    case up | left:
        return 'j';
    case left | right:
        return 'q';
    case up | down:
        return 'x';
    case up | down | right:
        return 't';
    case up | down | left:
        return 'u';
    case down | left | right:
        return 'w';
    case up | left | right:
        return 'v';
    case up | down | left | right:
        return 'n';
    default:
        return 0;
    }
}

char cp437ToAscii(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
    // Blanks are handled before the switch, where having no arms would make them '?'.
    if (byte == 0 || byte == 0xFF) return ' ';
    switch (armsOf(byte)) {
    case 0:
        return '?';
    case left | right:
        // Only 0xC4 and 0xCD have exactly these two arms, so this one test tells single from
        // double.
        return byte == 0xCD ? '=' : '-';
    case up | down:
        return '|';
    default:
        return '+';
    }
}
