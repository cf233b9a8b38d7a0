// How the code page 437 bytes of the cell model reach a terminal: as the
// Unicode characters the PC shows for them (UTF-8), as the terminal's own
// line-drawing set, or as plain ASCII stand-ins that keep frames lined up.
#pragma once
#include <stdint.h>

// The Unicode character the PC's character generator shows for a byte
// (byte 0 shows as a blank).
uint16_t cp437ToUnicode(uint8_t byte);

// The byte from 0x80 up that shows this character, or -1 when none does.
int unicodeToCp437(uint32_t codePoint);

// The UTF-8 form of what the PC shows for a byte; returns its length, 1 to 3.
int cp437ToUtf8(uint8_t byte, char* out);

// The bytes that show one cell, 1 to 3 of them: four bytes in all, so a
// cell is copied in one move whatever its length.
struct GlyphBytes {
    char bytes[3];
    uint8_t length;
};

// The UTF-8 form of every byte, worked out when the program is built:
// drawing looks each cell up here.
struct Utf8Forms {
    GlyphBytes of[256];
};
extern const Utf8Forms cp437Utf8;

// For a line-drawing byte, the VT100 line-drawing character (the letters
// terminfo's acsc names: l k m j q x t u w v n), else 0. Double lines
// become single ones: the set has no others.
char cp437ToAcs(uint8_t byte);

// A plain ASCII stand-in: printable ASCII as it is, frames as + - | =,
// blanks as blanks, anything else as '?'.
char cp437ToAscii(uint8_t byte);
