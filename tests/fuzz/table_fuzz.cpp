// The banner and the "Graphic Modes" table under any sequence of calls:
// printAdapt, printWhat and its closing "BOTTOMLINE", with texts of 0 to
// 300 characters, from any row. AddressSanitizer stops any byte read or
// written outside the 81-byte lines; each call must also leave every line
// ended within its 81 bytes, a built frame at most 80 wide, and the cursor
// where the console's 80 x 25 cells can hold it or drop what comes.
//
// Input: a row byte, then calls of three bytes each (what, text length
// low, high) followed by the text; a NUL in a text is an 'x'.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "console/lines.h"
#include "console/screen.h"
#include "console/table.h"
#include "tests/unit/screen_text.h"

namespace {

int lineLength(const char* line) {
    int n = 0;
    while (n < 81 && line[n]) ++n;
    return n;
}

void check(bool ok) {
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    freshState();
    if (size == 0) return 0;
    lineNum = static_cast<int16_t>(data[0] % 30);
    size_t at = 1;
    static char text[301];
    while (at + 3 <= size) {
        int what = data[at] % 3;
        size_t length = (data[at + 1] | data[at + 2] << 8) % 301;
        at += 3;
        if (length > size - at) length = size - at;
        for (size_t i = 0; i < length; ++i)
            text[i] = data[at + i] ? static_cast<char>(data[at + i]) : 'x';
        text[length] = 0;
        at += length;
        bool opens = startPrintWhat != 0;
        if (what == 0)
            printAdapt(text);
        else if (what == 1)
            printWhat(text);
        else
            printWhat("BOTTOMLINE");
        for (const char* line : {top1, top2, mid, bot}) {
            check(line[80] == 0);
            check(lineLength(line) <= 80);
        }
        if (what == 1 && opens && strcmp(text, "BOTTOMLINE") != 0) {
            // A frame built for this row: its text clipped to 78.
            int built = static_cast<int>(length < 78 ? length : 78) + 2;
            check(lineLength(top2) == built && lineLength(bot) == built);
        }
        check(screen.curX >= 1 && screen.curX <= screenCols + 1);
    }
    return 0;
}
