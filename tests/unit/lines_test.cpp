/*
 * Checks how printc centres a line and how printc and ln step down the screen. They share state:
 * printc works out col from the text's length, lineNum holds the next row, and both calls raise it
 * by one. A test sets lineNum first where the row matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/lines.h"
#include "console/screen.h"
#include "tests/unit/screen_text.h"

namespace {

class Lines : public ::testing::Test {
  protected:
    void SetUp() override {
        freshState();
        textcolor(WHITE);
        textbackground(BLUE);
        clrscr();
    }
};

TEST_F(Lines, CentredColumnForEachLength) {
    struct Case {
        int length, column;
    };
    // The columns fit (82 - length) / 2 + 1 with division rounding toward zero: 63 gives 9 + 1 =
    // 10, 83 gives 0 + 1 = 1, 86 gives -2 + 1 = -1.
    const Case cases[] = {{0, 42},  {1, 41},  {16, 34}, {18, 33}, {32, 26}, {44, 20},
                          {46, 19}, {63, 10}, {69, 7},  {72, 6},  {76, 4},  {80, 2},
                          {81, 1},  {82, 1},  {83, 1},  {84, 0},  {85, 0},  {86, -1}};
    for (Case c : cases) {
        std::string text(c.length, 'x');
        printc(text.c_str());
        EXPECT_EQ(col, c.column) << "length " << c.length;
    }
}

TEST_F(Lines, ConsecutiveLinesTakeConsecutiveRowsAndLnLeavesOneBlank) {
    lineNum = 6;
    printc("first line");
    printc("second line");
    ln();
    printc("third");
    EXPECT_EQ(lineNum, 10);
    EXPECT_EQ(screenRow(6), std::string(36, ' ') + "first line");
    EXPECT_EQ(screenRow(7), std::string(35, ' ') + "second line");
    EXPECT_EQ(screenRow(8), "");
    EXPECT_EQ(screenRow(9), std::string(38, ' ') + "third");
}

TEST_F(Lines, LnMovesWithoutWriting) {
    col = 12;
    lineNum = 3;
    ln();
    EXPECT_EQ(screen.curX, 12);
    EXPECT_EQ(screen.curY, 3);
    EXPECT_EQ(lineNum, 4);
    // Trailing blanks are dropped, so a blank screen is just 25 line ends.
    EXPECT_EQ(screenText(), std::string(25, '\n'));
}

TEST_F(Lines, AnEmptyLineLeavesAnEmptyRow) {
    lineNum = 2;
    printc("");
    EXPECT_EQ(col, 42);
    EXPECT_EQ(screen.curX, 42);
    EXPECT_EQ(screen.curY, 2);
    EXPECT_EQ(screenRow(2), "");
}

TEST_F(Lines, FromLength84OnTheLineFollowsThePreviousOutput) {
    lineNum = 4;
    printc("abc");
    std::string longLine(84, 'y');
    printc(longLine.c_str());
    // The row stays 4: the move to column 0 was ignored; the rest is cut
    // at the right edge.
    EXPECT_EQ(screenRow(4), std::string(39, ' ') + "abc" + std::string(38, 'y'));
    EXPECT_EQ(screenRow(5), "");
    // lineNum rises for the long line too, though its text stayed on row 4: 4 + 2 = 6.
    EXPECT_EQ(lineNum, 6);
}

TEST_F(Lines, RowsPastTheScreenAreIgnored) {
    lineNum = 25;
    printc("last");
    printc("beyond");
    // Only the move to row 26 is refused; the text is still written, from where the cursor stood
    // after the first word.
    EXPECT_EQ(screenRow(25), std::string(39, ' ') + "last" + "beyond");
}

} // namespace
