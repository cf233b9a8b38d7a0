/*
 * Runs the order form's printing and the shareware notice against a keyboard, screen and printer
 * held in memory. A printing test sets the stage with startOrderForm, queues its keys and calls
 * printEnvelope, which goes from the prompt to the end in one call. Only then does the test
 * compare the screen with a golden one and look at the printer's bytes. A key meant to arrive in
 * the middle of printing is therefore queued beforehand too, with the number of polls it waits
 * for.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/keystrokes.h"
#include "console/lines.h"
#include "console/screen.h"
#include "fakes/console_fake.h"
#include "fakes/printer_fake.h"
#include "orderform/envelope.h"
#include "orderform/notice.h"
#include "tests/unit/order_screens.h"
#include "tests/unit/screen_text.h"

namespace {

// printEnvelope as the program reaches it: white on blue, title drawn.
void startOrderForm(bool printerReady) {
    freshState();
    memoryPrinterReset(printerReady);
    textcolor(WHITE);
    textbackground(BLUE);
    clrscr();
    cprintf("%s", "title");
}

std::string printed() {
    return std::string(memoryPrinterBytes(), memoryPrinterLength());
}

// Row `n` of the printout, without its line end.
std::string printedRow(int n) {
    std::string all = printed();
    size_t at = 0;
    // Each step jumps past one CR LF, so row 0 starts at byte 0. Row n must have been printed in
    // full, with its own CR LF, for the result to mean anything.
    for (int i = 0; i < n; ++i) at = all.find("\r\n", at) + 2;
    return all.substr(at, all.find("\r\n", at) - at);
}

TEST(OrderForm, PromptThenEscapeCancelsWithoutOpeningThePrinter) {
    startOrderForm(true);
    memoryKey(keyEscape);
    printEnvelope();
    // By the time printEnvelope returns, the prompt has given way to the canceled screen, so the
    // prompt is checked from the picture kept at the first key wait.
    EXPECT_EQ(screenText(memoryScreenAtKeyWait(0)), goldenText(printPromptScreen));
    EXPECT_EQ(screenColours(memoryScreenAtKeyWait(0)), goldenColours(printPromptScreen));
    EXPECT_EQ(screenText(), goldenText(printCanceledScreen));
    EXPECT_EQ(screenColours(), goldenColours(printCanceledScreen));
    EXPECT_TRUE(allWhiteOnColour());
    // The printer is opened only after the key has been judged, so a canceled run leaves no open
    // behind.
    EXPECT_EQ(memoryPrinterOpens(), 0);
    EXPECT_EQ(memoryPrinterLength(), 0);
}

TEST(OrderForm, AnyOtherKeyPrintsTheWholeForm) {
    startOrderForm(true);
    memoryKey('\r');
    printEnvelope();
    EXPECT_EQ(screenText(), goldenText(printingScreen));
    EXPECT_EQ(screenColours(), goldenColours(printingScreen));
    EXPECT_EQ(memoryPrinterOpens(), 1);

    std::string all = printed();
    int lines = 0;
    for (size_t at = 0; (at = all.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 60);
    EXPECT_EQ(all.size(), 2021u); // 1901 characters in 60 rows, each with CR LF
    EXPECT_EQ(printedRow(0), std::string(80, '='));
    EXPECT_EQ(printedRow(1),
              "Enclosed is the $5.00 Payment for the ShareWare Program \"ADAPTIX 2.0\",");
    EXPECT_EQ(printedRow(4), "");
    EXPECT_EQ(printedRow(17), "Where did you get \"ADAPTIX\" ?");
    EXPECT_EQ(printedRow(18), std::string(29, ' ') + std::string(48, '-'));
    EXPECT_EQ(printedRow(29), std::string(28, ' ') + "Quillmere");
    EXPECT_EQ(printedRow(30), std::string(28, ' ') + "1 Imaginary Lane");
    EXPECT_EQ(printedRow(31), std::string(28, ' ') + "Anytown, ZZ");
    EXPECT_EQ(printedRow(32), std::string(28, ' ') + "00000");
    EXPECT_EQ(printedRow(52), std::string(35, ' ') + "THANK YOU!");
    // The last row is 78 equals signs and a form feed; with CR LF that makes the 81 bytes taken
    // here. The form feed goes out before the line end.
    EXPECT_EQ(all.substr(all.size() - 81), std::string(78, '=') + "\f\r\n");
    // The sentinel row ends the printing and must not reach the paper itself.
    EXPECT_EQ(all.find("endend"), std::string::npos);
}

TEST(OrderForm, FormRowsAsPrinted) {
    // Every row's length and how it starts, counted from the printed form.
    struct Row {
        // length includes the leading blanks: row 19 is 33 blanks and 15 characters, 48 in all.
        // Row 59 comes to 79 because its form feed counts too.
        int row, leading, length;
    };
    const Row rows[] = {{0, 0, 80},   {2, 0, 13},   {3, 3, 74},   {5, 0, 4},    {6, 4, 77},
                        {7, 0, 7},    {8, 8, 77},   {10, 0, 77},  {11, 0, 4},   {12, 4, 77},
                        {13, 0, 47},  {14, 5, 77},  {15, 0, 9},   {16, 9, 77},  {17, 0, 29},
                        {19, 33, 48}, {20, 0, 80},  {21, 63, 77}, {22, 63, 78}, {23, 63, 79},
                        {24, 65, 77}, {25, 67, 74}, {41, 0, 80},  {42, 32, 46}, {48, 27, 53},
                        {58, 24, 56}, {59, 0, 79}};
    startOrderForm(true);
    memoryKey('\r');
    printEnvelope();
    for (const Row& r : rows) {
        std::string text = printedRow(r.row);
        EXPECT_EQ(static_cast<int>(text.size()), r.length) << "row " << r.row;
        EXPECT_EQ(static_cast<int>(text.find_first_not_of(' ')), r.leading) << "row " << r.row;
    }
    // Empty rows are checked apart from the table: find_first_not_of finds nothing in them, so
    // they have no leading count to compare.
    for (int empty : {4, 9, 26, 27, 28, 33, 40, 43, 47, 49, 51, 53, 57})
        EXPECT_EQ(printedRow(empty), "") << "row " << empty;
    EXPECT_EQ(printedRow(13), "State" + std::string(39, ' ') + "Zip");
    EXPECT_EQ(printedRow(14), std::string(5, ' ') + std::string(38, '-') + std::string(5, ' ') +
                                  std::string(29, '-'));
}

TEST(OrderForm, AKeyDuringPrintingStopsTheRowsNotYetSent) {
    startOrderForm(true);
    memoryKey('\r');
    memoryKeyAfterPolls(20, 'x'); // ready once rows 0 to 19 have gone out
    printEnvelope();
    std::string all = printed();
    // The 15 characters and CR LF make 17 bytes: the last row sent is complete, and nothing
    // follows it.
    EXPECT_EQ(all.substr(all.size() - 17), "FOLD HERE FIRST\r\n");
    EXPECT_EQ(printedRow(19), std::string(33, ' ') + "FOLD HERE FIRST");
    EXPECT_EQ(all.find("Put Stamp Here"), std::string::npos);
    // The carriage return was used up at the prompt, so the key left is the x. Printing only looks
    // for a key and leaves it in the queue.
    EXPECT_EQ(memoryKeysLeft(), 1) << "the key is never read";
}

TEST(OrderForm, AnExtendedKeyAtThePromptPrintsEverything) {
    startOrderForm(true);
    memoryKey(keyDown);
    // The prompt has to take both codes of the Down key. A scan code left waiting would look like
    // a key pressed during printing and stop the rows early, well short of 2021 bytes.
    printEnvelope();
    EXPECT_EQ(screenText(), goldenText(printingScreen));
    EXPECT_EQ(printed().size(), 2021u);
    EXPECT_EQ(memoryKeysLeft(), 0);
}

TEST(OrderForm, PrinterNotReady) {
    startOrderForm(false);
    memoryKey('\r');
    printEnvelope();
    EXPECT_EQ(screenText(), goldenText(printerNotReadyScreen));
    EXPECT_EQ(screenColours(), goldenColours(printerNotReadyScreen));
    EXPECT_TRUE(allWhiteOnColour());
    // An attempt that the printer refuses still counts as an open; that no bytes went out is what
    // shows the failure.
    EXPECT_EQ(memoryPrinterOpens(), 1);
    EXPECT_EQ(memoryPrinterLength(), 0);
}

// Printing stops at the first row that equals the sentinel, so a form row with that text would cut
// the printout short there. A row added to or taken from the table moves the index 60.
TEST(OrderForm, TheTableEndsWithItsSentinelAfterRow59) {
    EXPECT_STREQ(printMsg[60], "endend");
    for (int row = 0; row < 60; ++row) EXPECT_STRNE(printMsg[row], "endend") << row;
}

// The row with the name is 1 + 29 + 9 + 29 + 1 = 69 cells wide. Centred as printc does it, that
// gives column (82 - 69) / 2 + 1 = 7, hence the six blanks before the bar.
TEST(Notice, ElevenLinesAtColumn7OnAFreshBlueScreen) {
    freshState();
    textcolor(WHITE);
    textbackground(BLUE);
    lineNum = 6;
    clrscr();
    giveShareWareMessage();
    EXPECT_EQ(screenText(), goldenText(noticeScreen));
    EXPECT_EQ(screenColours(), goldenColours(noticeScreen));
    EXPECT_TRUE(allWhiteOnColour());
    // The maker's name centred: 29 spaces either side between the bars.
    EXPECT_EQ(screenRow(9),
              "      │" + std::string(29, ' ') + "Quillmere" + std::string(29, ' ') + "│");
}

} // namespace
