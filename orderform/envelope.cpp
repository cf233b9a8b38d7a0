// The print prompt and its outcomes: cancelled, printing, printer not ready.
#include "orderform/envelope.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/keystrokes.h"
#include "console/lines.h"
#include "console/text.h"
#include "orderform/printer.h"

PrinterStream* printer; // open from the first row until the program ends

namespace {

// Rows 1 to 3, green: 76 wide, column 4.
constexpr Line promptBox[] = {
    cp437("┌──────────────────────────────────────────────────────────────────────────┐"),
    cp437("│Turn your printer on, then press Enter to Print, or press Escape to cancel│"),
    cp437("└──────────────────────────────────────────────────────────────────────────┘"),
};
// Rows 6 to 8, red: 16 wide, column 34.
constexpr Line canceledBox[] = {
    cp437("┌──────────────┐"),
    cp437("│Print canceled│"),
    cp437("└──────────────┘"),
};
// Rows 8 to 10, cyan: 44 wide, column 20.
constexpr Line printingBox[] = {
    cp437("╔══════════════════════════════════════════╗"),
    cp437("║Printing.... Press any key to cancel print║"),
    cp437("╚══════════════════════════════════════════╝"),
};
// Rows 12, 14 and 16, red: 46 wide, column 19.
constexpr Line notReadyBox[] = {
    cp437("╔════════════════════════════════════════════╗"),
    cp437("║Printer not ready.. please correct and rerun║"),
    cp437("╚════════════════════════════════════════════╝"),
};

} // namespace

void printEnvelope() {
    clrscr();
    lineNum = 1;
    textcolor(WHITE);
    textbackground(GREEN);
    printLines(promptBox);
    ln();
    ln();
    // A whole keystroke: an extended key's second code left waiting would
    // make every row below look like a key press to stop printing.
    int ch = getkey();
    if (ch == keyEscape) {
        textcolor(WHITE);
        textbackground(RED);
        printLines(canceledBox);
        return;
    }
    ln();
    ln();
    textcolor(WHITE);
    textbackground(CYAN);
    printLines(printingBox);
    printer = prnOpen("PRN");
    if (!printer) {
        // Blank rows between the lines: they keep the cleared screen's blue.
        textcolor(WHITE);
        textbackground(RED);
        for (const Line& line : notReadyBox) {
            ln();
            printc(line);
        }
        return;
    }
    // Once a key is waiting it is never read, so every later row is skipped.
    for (int lx = 0; !textEqual(printMsg[lx], "endend"); ++lx)
        if (!kbhit()) prnPrintLine(printer, printMsg[lx]);
}
