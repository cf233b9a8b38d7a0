#include "console/lines.h"
#include "console/console.h"
#include "console/cp437.h"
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

void printc(const char* msg) {
    col = centredColumn(static_cast<int16_t>(textLength(msg)));
    ln();
    cprintf("%s", msg);
}

void printLines(const Line* lines, int count) {
    for (int i = 0; i < count; ++i) printc(lines[i].text);
}
