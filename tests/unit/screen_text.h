// Reading the in-memory screen back as a user would see it.
#pragma once
#include <string>

#include "console/screen.h"

// A whole screen: the 25 rows as the user reads them (trailing blanks
// dropped) and, per cell, the letter of its background colour.
struct Golden {
    const char* rows[25];
    const char* colours[25];
};

// Row `row` (1-based) in UTF-8, frame bytes as box-drawing characters,
// trailing blanks dropped.
std::string screenRow(int row, const Screen& s = screen);

// All 25 rows, one per line.
std::string screenText(const Screen& s = screen);

// All 25 rows of background letters (k black, B blue, G green, C cyan,
// R red, digits for the rest), one per line.
std::string screenColours(const Screen& s = screen);

// The golden's rows and colours in the same form, for EXPECT_EQ diffs.
std::string goldenText(const Golden& golden);
std::string goldenColours(const Golden& golden);

// Every cell has a bright white foreground.
bool allWhiteOnColour(const Screen& s = screen);

// Fresh program state: screen, line writer, table, key script, printer.
void freshState();
