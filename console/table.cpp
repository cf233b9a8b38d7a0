// Lengths past what the report uses are clipped so nothing is read or
// written outside the 81-byte lines:
// - a frame is built for at most 78 characters, so its right corner and
//   NUL still fit; index 80 of every line always holds a NUL;
// - a row's text goes into `mid` only as far as index 79, so a row longer
//   than its table's first row still runs over the right frame, as it
//   would in a wider line, but never over that last NUL;
// - the title goes onto `top1` only where it falls on the line; under 13
//   characters its position wraps around in 16-bit unsigned arithmetic,
//   and then no title is laid at all.
// Everything longer than 80 columns on the screen is dropped by the
// console at the right edge.
#include "console/table.h"
#include "console/console.h"
#include "console/lines.h"
#include "console/text.h"

int16_t startPrintWhat;
char top1[81];
char top2[81];
char mid[81];
char bot[81];

namespace {

constexpr char title[] = "Graphic Modes";
constexpr int titleLength = sizeof title - 1;
constexpr int widest = 78; // inner characters a line can hold

// Left frame, fill, right frame after `length` inner characters, then NUL.
void frame(char* line, char left, char fill, char right, int length) {
    if (length > widest) length = widest;
    line[0] = left;
    for (int i = 1; i < 80; ++i) line[i] = fill;
    line[length + 1] = right;
    line[length + 2] = '\0';
    line[80] = '\0';
}

// Copies the text from index 1 on, as far as the line holds.
void lay(char* line, const char* text, int length) {
    for (int i = 0; i < length && i + 1 < 80; ++i) line[i + 1] = text[i];
}

} // namespace

void printAdapt(const char* adaptMessage) {
    int length = textLength(adaptMessage);
    startPrintWhat = 1;
    char top[81], mid[81], bot[81];
    frame(top, '\xDA', '\xC4', '\xBF', length); // ┌ ─ ┐
    frame(mid, '\xB3', ' ', '\xB3', length);    // │   │
    frame(bot, '\xC0', '\xC4', '\xD9', length); // └ ─ ┘
    lay(mid, adaptMessage, length < widest ? length : widest);
    col = centredColumn(static_cast<int16_t>(length));
    textbackground(BLUE);
    ln();
    cprintf("%s", top);
    ln();
    cprintf("%s", mid);
    ln();
    cprintf("%s", bot);
    ln();
}

void printWhat(const char* whatMessage) {
    int length = textLength(whatMessage);
    if (startPrintWhat) {
        frame(top1, '\xD5', '\xCD', '\xB8', length); // ╒ ═ ╕
        frame(top2, '\xC3', '\xC4', '\xB4', length); // ├ ─ ┤
        frame(mid, '\xB3', ' ', '\xB3', length);     // │   │
        frame(bot, '\xD4', '\xCD', '\xBE', length);  // ╘ ═ ╛
    }
    if (textEqual(whatMessage, "BOTTOMLINE")) {
        ln();
        cprintf("%s", bot);
        return;
    }
    lay(mid, whatMessage, length);
    col = centredColumn(static_cast<int16_t>(length));
    textbackground(GREEN);
    if (startPrintWhat) {
        uint16_t at =
            static_cast<uint16_t>(static_cast<uint16_t>(textLength(top1)) - titleLength) / 2;
        for (int i = 0; i < titleLength && at + i < 80; ++i) top1[at + i] = title[i];
        ln();
        cprintf("%s", top1);
    } else {
        ln();
        cprintf("%s", top2);
    }
    ln();
    cprintf("%s", mid);
    startPrintWhat = 0;
}

void resetTable() {
    startPrintWhat = 0;
    for (int i = 0; i < 81; ++i) top1[i] = top2[i] = mid[i] = bot[i] = '\0';
}
