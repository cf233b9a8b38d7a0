// Screen texts are written in the sources as the user sees them, frames and
// all, and turned into code page 437 bytes by the compiler.
#pragma once

// One screen line: up to 80 code page 437 bytes and a NUL, and how many
// there are, so that centring it need not count them.
struct Line {
    char text[81];
    unsigned char length;
};

namespace cp437detail {

// Not constexpr: reaching it while a text is converted stops the build.
void notInCodePage437OrTooLong();

struct Glyph {
    unsigned codePoint;
    unsigned char byte;
};

// The frame characters the program's texts use, and their bytes.
constexpr Glyph glyphs[] = {
    {0x250C, 0xDA}, {0x2500, 0xC4}, {0x2510, 0xBF}, {0x2502, 0xB3}, {0x2514, 0xC0}, {0x2518, 0xD9},
    {0x251C, 0xC3}, {0x2524, 0xB4}, {0x2550, 0xCD}, {0x2552, 0xD5}, {0x2555, 0xB8}, {0x2558, 0xD4},
    {0x255B, 0xBE}, {0x2554, 0xC9}, {0x2557, 0xBB}, {0x2551, 0xBA}, {0x255A, 0xC8}, {0x255D, 0xBC},
};

} // namespace cp437detail

// Printable ASCII passes as it is, the form feed too; each frame glyph
// becomes its byte.
consteval Line cp437(const char* utf8) {
    Line line{};
    int n = 0;
    for (int i = 0; utf8[i];) {
        auto at = [utf8, &i](int k) { return static_cast<unsigned char>(utf8[i + k]); };
        unsigned char byte = 0;
        if (at(0) < 0x80) {
            if (at(0) < 0x20 && at(0) != '\f') cp437detail::notInCodePage437OrTooLong();
            byte = at(0);
            i += 1;
        } else {
            if ((at(0) & 0xF0) != 0xE0) cp437detail::notInCodePage437OrTooLong();
            unsigned cp = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
            i += 3;
            for (const auto& g : cp437detail::glyphs)
                if (g.codePoint == cp) byte = g.byte;
            if (byte == 0) cp437detail::notInCodePage437OrTooLong();
        }
        if (n == 80) cp437detail::notInCodePage437OrTooLong();
        line.text[n++] = static_cast<char>(byte);
    }
    line.length = static_cast<unsigned char>(n);
    return line;
}
