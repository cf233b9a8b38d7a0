/*
 * Drives the text-mode console calls against the in-memory screen and a scripted keyboard, then
 * reads the results straight from the global screen. The fixture resets that shared state before
 * each test, so no colour, cursor position or queued key carries over. Cursor fields and gotoxy()
 * count from 1, while cells and the written-column arrays count from 0. Keys are queued with
 * memoryKey() before the reads that take them.
 */
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keystrokes.h"
#include "console/screen.h"
#include "fakes/console_fake.h"
#include "tests/unit/screen_text.h"

namespace {

class Console : public ::testing::Test {
  protected:
    void SetUp() override { freshState(); }
};

TEST_F(Console, ClearFillsWithCurrentColoursAndHomesTheCursor) {
    textcolor(WHITE);
    textbackground(RED);
    gotoxy(40, 12);
    clrscr();
    EXPECT_EQ(screen.curX, 1);
    EXPECT_EQ(screen.curY, 1);
    for (const auto& row : screen.cells)
        for (const Cell& cell : row) {
            ASSERT_EQ(cell.ch, ' ');
            // Background sits in the high four bits and foreground in the low four: RED is 4 and
            // WHITE is 15, giving 0x4F.
            ASSERT_EQ(cell.attr, 0x4F);
        }
}

TEST_F(Console, ColourCallsChangeOnlyTheirOwnHalf) {
    textcolor(WHITE);
    textbackground(BLUE);
    EXPECT_EQ(screen.attribute, 0x1F);
    textbackground(GREEN);
    EXPECT_EQ(screen.attribute, 0x2F);
    textcolor(RED);
    EXPECT_EQ(screen.attribute, 0x24);
}

TEST_F(Console, TextGoesFromTheCursorOnAndTheCursorEndsAfterIt) {
    textcolor(WHITE);
    textbackground(CYAN);
    // Columns 78 and 79 take the two letters, so the cursor stops at 80, still on row 3.
    gotoxy(78, 3);
    EXPECT_EQ(cprintf("%s", "ab"), 2);
    EXPECT_EQ(screenRow(3), std::string(77, ' ') + "ab");
    EXPECT_EQ(screen.cells[2][77].attr, 0x3F);
    EXPECT_EQ(screen.curX, 80);
    EXPECT_EQ(screen.curY, 3);
}

// What a slow display takes of each row: from the first to the last cell
// written since the clear or since it was shown, none where nothing was,
// the part of a text past column 80 not counted.
TEST_F(Console, EachRowKeepsTheColumnsWrittenSinceTheClearOrTheShow) {
    clrscr();
    // A row with nothing written is marked by first being greater than last.
    for (int row = 0; row < screenRows; ++row)
        ASSERT_GT(screen.writtenFirst[row], screen.writtenLast[row]) << "row " << row + 1;
    // The two texts cover indexes 29 to 31 and 9 to 10; the row keeps one span, 9 to 31, with the
    // untouched gap inside it.
    gotoxy(30, 3);
    cprintf("%s", "abc");
    gotoxy(10, 3);
    cprintf("%s", "de");
    gotoxy(75, 25);
    cprintf("%s", "0123456789");
    EXPECT_EQ(screen.writtenFirst[2], 9);
    EXPECT_EQ(screen.writtenLast[2], 31);
    EXPECT_EQ(screen.writtenFirst[24], 74);
    EXPECT_EQ(screen.writtenLast[24], 79);
    EXPECT_GT(screen.writtenFirst[3], screen.writtenLast[3]);
    markShown();
    EXPECT_GT(screen.writtenFirst[2], screen.writtenLast[2]);
    gotoxy(1, 1);
    cprintf("%s", "x");
    EXPECT_EQ(screen.writtenFirst[0], 0);
    EXPECT_EQ(screen.writtenLast[0], 0);
    clrscr();
    EXPECT_GT(screen.writtenFirst[0], screen.writtenLast[0]);
}

TEST_F(Console, MovesOutsideTheScreenLeaveTheCursorWhereItWas) {
    struct Move {
        int x, y;
    };
    for (Move m : {Move{0, 5}, Move{81, 5}, Move{5, 0}, Move{5, 26}, Move{-1, -1}}) {
        gotoxy(10, 4);
        cprintf("%s", "ab");
        gotoxy(m.x, m.y);
        cprintf("%s", "cd");
        EXPECT_EQ(screenRow(4), std::string(9, ' ') + "abcd") << m.x << "," << m.y;
        // Without this reset the "cd" of the previous case would still stand on row 4 and could
        // hide a wrong move.
        freshState();
    }
    gotoxy(80, 25);
    EXPECT_EQ(screen.curX, 80);
    EXPECT_EQ(screen.curY, 25);
}

TEST_F(Console, ExtendedKeyComesAsZeroThenItsScanCodeAtTheNextRead) {
    memoryKey(keyF1);
    memoryKey('x');
    EXPECT_EQ(getch(), 0);
    EXPECT_NE(kbhit(), 0); // the scan code is waiting
    EXPECT_NE(kbhit(), 0); // and looking does not consume it
    EXPECT_EQ(getch(), 0x3B);
    EXPECT_EQ(getch(), 'x');
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Console, AWholeKeystrokeLeavesNoSecondCodeBehind) {
    memoryKey(keyUp);
    memoryKey(keyEscape);
    // The 0 stands for the whole extended key: had its scan code stayed queued, the next call
    // would return that instead of 27.
    EXPECT_EQ(getkey(), 0);
    EXPECT_EQ(getkey(), 27);
    EXPECT_EQ(memoryKeysLeft(), 0);
    EXPECT_FALSE(memoryRanOutOfKeys());
}

TEST_F(Console, KeyWaitsAndLooksShowTheScreenFirst) {
    memoryKey('a');
    kbhit();
    getch();
    EXPECT_EQ(memoryShows(), 2);
}

TEST_F(Console, TextInfoReportsTheTextModeAndTheWholeScreen) {
    text_info info;
    memorySetTextMode(7);
    gettextinfo(&info);
    EXPECT_EQ(info.currmode, 7);
    EXPECT_EQ(info.winleft, 1);
    EXPECT_EQ(info.wintop, 1);
    EXPECT_EQ(info.winright, 80);
    EXPECT_EQ(info.winbottom, 25);
    EXPECT_EQ(info.screenwidth, 80);
    EXPECT_EQ(info.screenheight, 25);
}

} // namespace
