// The closing notice: shareware, the payment, the maker's address, the
// source-code offer and how to print the order form.
#include "orderform/notice.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/lines.h"
#include "console/text.h"

namespace {

// Rows 6 to 16: 69 wide, column 7.
constexpr Line notice[] = {
    cp437("┌───────────────────────────────────────────────────────────────────┐"),
    cp437("│     ADAPTIX is ShareWare.  If you use it, please send $5.00.      │"),
    cp437("├──────────────────────────── SEND TO ──────────────────────────────┤"),
    cp437("│                             Quillmere                             │"),
    cp437("│                         1 Imaginary Lane                          │"),
    cp437("│                         Anytown, ZZ 00000                         │"),
    cp437("├───────────────────────────────────────────────────────────────────┤"),
    cp437("│     The complete source code of ADAPTIX is available. Send $15.00 │"),
    cp437("├───────────────────────────────────────────────────────────────────┤"),
    cp437("│  At DOS Enter: \"ADAPTIX PRINT\" to print a ShareWare Envelope      │"),
    cp437("└───────────────────────────────────────────────────────────────────┘"),
};

// Evaluated by the compiler, so the check costs nothing at run time. It measures each row after
// cp437 has turned it into code page 437 bytes: the top border is 69 characters, 207 bytes in
// UTF-8, but counts as 69 here.
constexpr bool allOneWidth() {
    for (const Line& line : notice)
        if (textLength(line.text) != 69) return false;
    return true;
}
// A row edited to 68 or 70 characters stops the build instead of printing out of line with the
// rest of the frame.
static_assert(allOneWidth(), "every notice line must start at column 7");

} // namespace

void giveShareWareMessage() {
    // The colours go first because printLines is handed only the text; nothing here puts the
    // earlier ones back afterwards.
    textcolor(WHITE);
    textbackground(RED);
    printLines(notice);
}
