/*
 * Turns screen cells into strings, and stored golden screens into the same form, so that a test
 * can compare the two as plain text. Callers number rows from 1, while the cells are indexed from
 * 0. The readers leave the screen unchanged; freshState resets global state, so it has to run
 * before a test sets anything up.
 */
#include "tests/unit/screen_text.h"

#include "console/lines.h"
#include "console/screen.h"
#include "console/table.h"
#include "fakes/console_fake.h"
#include "fakes/printer_fake.h"

namespace {

// Null means the byte is not a known frame character; screenRow then falls back to ASCII or the
// byte's number.
const char* glyph(unsigned char byte) {
    switch (byte) {
    case 0xDA:
        return "┌";
    case 0xC4:
        return "─";
    case 0xBF:
        return "┐";
    case 0xB3:
        return "│";
    case 0xC0:
        return "└";
    case 0xD9:
        return "┘";
    case 0xC3:
        return "├";
    case 0xB4:
        return "┤";
    case 0xCD:
        return "═";
    case 0xD5:
        return "╒";
    case 0xB8:
        return "╕";
    case 0xD4:
        return "╘";
    case 0xBE:
        return "╛";
    case 0xC9:
        return "╔";
    case 0xBB:
        return "╗";
    case 0xBA:
        return "║";
    case 0xC8:
        return "╚";
    case 0xBC:
        return "╝";
    default:
        return nullptr;
    }
}

char colourLetter(int background) {
    return "kBGCR567"[background & 7];
}

} // namespace

std::string screenRow(int row, const Screen& s) {
    std::string text;
    int last = screenCols;
    while (last > 0 && s.cells[row - 1][last - 1].ch == ' ') --last;
    for (int c = 0; c < last; ++c) {
        unsigned char ch = s.cells[row - 1][c].ch;
        // A byte that is neither a frame character nor printable shows as its number, so a 0 reads
        // as <0> and can't pass for a blank.
        if (const char* g = glyph(ch))
            text += g;
        else if (ch >= 0x20 && ch < 0x7F)
            text += static_cast<char>(ch);
        else
            text.append("<").append(std::to_string(ch)).append(">");
    }
    return text;
}

std::string screenText(const Screen& s) {
    std::string text;
    for (int r = 1; r <= screenRows; ++r) text += screenRow(r, s) + "\n";
    return text;
}

std::string screenColours(const Screen& s) {
    std::string map;
    for (const auto& row : s.cells) {
        for (const Cell& cell : row) map += colourLetter(cell.attr >> 4);
        map += "\n";
    }
    return map;
}

std::string goldenText(const Golden& golden) {
    std::string text;
    // All 25 pointers must be set, since a std::string can't be built from null.
    for (const char* row : golden.rows) text += std::string(row) + "\n";
    return text;
}

std::string goldenColours(const Golden& golden) {
    std::string map;
    for (const char* row : golden.colours) map += std::string(row) + "\n";
    return map;
}

bool allWhiteOnColour(const Screen& s) {
    // The mask keeps the foreground and bit 7: 0x1F passes, 0x17 fails for its grey foreground and
    // 0x9F for its set bit 7.
    for (const auto& row : s.cells)
        for (const Cell& cell : row)
            if ((cell.attr & 0x8F) != 0x0F) return false;
    return true;
}

void freshState() {
    memoryReset();
    memoryPrinterReset(true);
    resetScreen();
    resetTable();
    lineNum = 0;
    col = 0;
}
