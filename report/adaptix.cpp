// The order of the screens, and the texts of the opening ones.
#include "report/adaptix.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/lines.h"
#include "console/text.h"
#include "orderform/envelope.h"
#include "orderform/notice.h"
#include "report/report.h"

namespace {

// 63 wide, column 10
constexpr Line titleBox[] = {
    cp437("┌─────────────────────────────────────────────────────────────┐"),
    cp437("│  ADAPTIX 2.0  -  Video Adapter Identifier  -  by Quillmere  │"),
    cp437("└─────────────────────────────────────────────────────────────┘"),
};
// 72 wide, column 6
constexpr Line introBox[] = {
    cp437("┌──────────────────────────────────────────────────────────────────────┐"),
    cp437("│This program checks to see what kind of video adapter is installed    │"),
    cp437("│in this computer system.  In particular, the check is done to find out│"),
    cp437("│what kind of graphic card is installed and what graphics modes are    │"),
    cp437("│available.  This information may be useful when you want to know if a │"),
    cp437("│certain type of software will run on a given PC.  The information may │"),
    cp437("│also be of value in diagnostic and repair work.                       │"),
    cp437("└──────────────────────────────────────────────────────────────────────┘"),
};
// 18 wide, column 33
constexpr Line keyBox[] = {
    cp437("┌────────────────┐"),
    cp437("│Press any key...│"),
    cp437("└────────────────┘"),
};
// 32 wide, column 26
constexpr Line checkBox[] = {
    cp437("┌──────────────────────────────┐"),
    cp437("│Checking video adapter card...│"),
    cp437("└──────────────────────────────┘"),
};

// The first argument, upper-cased in place (a to z only), reads PRINT.
bool asksForOrderForm(int argc, char** argv) {
    // Without an argument argv[1] must not be read, and the run takes the introduction path.
    if (argc <= 1) return false;
    // Works on the caller's own string, so argv[1] stays upper-cased afterwards: "print" becomes
    // "PRINT", while digits and signs keep their value.
    for (char* c = argv[1]; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    return textEqual(argv[1], "PRINT");
}

} // namespace

// Both paths share the title and return 0, so a printer that is not ready does not show in the
// exit status.
int adaptix(int argc, char** argv) {
    // g_mode holds no value until reportAdapter has the detection store one; do not read it
    // earlier.
    int16_t g_driver = 0, g_mode;

    textcolor(WHITE);
    // The background is chosen before clrscr, which clears the screen in the colour then in force.
    textbackground(BLUE);
    clrscr();
    lineNum = 6;
    printLines(titleBox);

    // Tested only after the title is drawn; PRINT then skips the introduction, the detection and
    // the notice.
    if (asksForOrderForm(argc, argv)) {
        printEnvelope();
        return 0;
    }

    // No clrscr follows, so only the text written from here on is green and the title stays on
    // blue.
    textbackground(GREEN);
    ln();
    printLines(introBox);
    ln();
    printLines(keyBox);
    getkey(); // a whole keystroke, so the report's own wait is not skipped

    textbackground(BLUE);
    clrscr();
    lineNum = 1;
    // Set after the clear, so the box is cyan on a blue screen.
    textbackground(CYAN);
    printLines(checkBox);
    ln();

    reportAdapter(&g_driver, &g_mode);

    // Back to blue before the clear, or the notice's screen would take the colour left by the
    // report stage.
    textbackground(BLUE);
    lineNum = 6;
    clrscr();
    giveShareWareMessage();
    ln();
    ln();
    return 0;
}
