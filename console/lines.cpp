#include "console/lines.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/screen.h"
#include "console/text.h"

int16_t lineNum;
int16_t col;

void ln() {
    gotoxy(col, lineNum);
    ++lineNum;
}

int16_t centredColumn(int16_t length) {
    // 16-bit signed, truncating toward zero: from length 84 on the column is
    // 0 or less, which gotoxy ignores.
    return static_cast<int16_t>(static_cast<int16_t>(82 - length) / 2 + 1);
}

namespace {

void printCentred(const char* msg, int length) {
    col = centredColumn(static_cast<int16_t>(length));
    ln();
    writeText(msg, length);
}

} // namespace

void printc(const char* msg) {
    printCentred(msg, textLength(msg));
}

void printc(const Line& line) {
    printCentred(line.text, line.length);
}

void printLines(const Line* lines, int count) {
    for (int i = 0; i < count; ++i) printc(lines[i]);
}
