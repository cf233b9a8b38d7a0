// The program's own picture of the PC text screen: 80 x 25 cells of a code
// page 437 byte and an attribute byte, laid out like colour text memory so
// a DOS back end can copy it as it is. Every back end shows this picture.
#pragma once
#include <stdint.h>

constexpr int screenCols = 80;
constexpr int screenRows = 25;

struct alignas(2) Cell {
    uint8_t ch;   // code page 437
    uint8_t attr; // foreground bits 0-3, background bits 4-6, blink bit 7
};

struct Screen {
    Cell cells[screenRows][screenCols]; // [row - 1][column - 1]
    uint8_t curX, curY;                 // cursor, 1-based
    uint8_t attribute;                  // attribute for the next write or clear
    uint16_t clears;                    // counts clrscr calls: a back end wipes its whole display
    uint8_t clearAttr;                  // attribute of the latest clear
    // Of each row, the first and the last column (from 0) written since the
    // latest clear or start, or since a back end marked them shown with
    // markShown; first > last when none. A back end whose display is slow
    // to write takes only these, the rest being blanks of the clear.
    uint8_t writtenFirst[screenRows], writtenLast[screenRows];
};

extern Screen screen;

// `n` bytes at the cursor in the current attribute, as cprintf("%s") writes
// them, for a caller that knows the length already.
void writeText(const char* text, int n);

// No row written since: the back end has shown what was.
void markShown();

// Back to the state at program start (blank, grey on black, cursor home),
// starting the back end again; for tests.
void resetScreen();
