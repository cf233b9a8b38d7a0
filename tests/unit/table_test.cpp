/*
 * Checks the banner and table writers by the rows they draw and the state they leave. printAdapt
 * draws a banner and arms the table through startPrintWhat; the next printWhat text then opens a
 * titled frame, later texts add a separator and a row, and the exact text BOTTOMLINE closes it.
 * The line buffers, the armed flag and lineNum are globals that outlast a call, so results depend
 * on call order and each case starts from a reset.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/lines.h"
#include "console/screen.h"
#include "console/table.h"
#include "tests/unit/screen_text.h"

namespace {

// Takes a string, not a char, because a box-drawing character is several bytes in UTF-8.
std::string rep(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string at(int column, const std::string& text) {
    return std::string(column - 1, ' ') + text;
}

struct Call {
    char kind; // A printAdapt, W printWhat, M the report arming the table
    const char* text;
};

struct Sequence {
    const char* name;
    std::vector<Call> calls;
    std::map<int, std::string> rows; // every other row stays blank
    // The flag startPrintWhat: 1 while the next row would open a new titled frame, 0 once a row
    // has done so.
    int16_t armedAfter;
    // The row the next line would go to, counted from the 5 set in SetUp.
    int16_t lineNumAfter;
};

void run(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        if (c.kind == 'A') printAdapt(c.text);
        if (c.kind == 'W') printWhat(c.text);
        // Arms the table without a banner; the text of such a call is ignored.
        if (c.kind == 'M') startPrintWhat = 1;
    }
}

class Table : public ::testing::Test {
  protected:
    void SetUp() override {
        freshState();
        textcolor(WHITE);
        textbackground(CYAN);
        clrscr();
        lineNum = 5;
    }
};

// Columns follow from (82 - length) / 2 + 1: 62 / 2 + 1 = 32 here and 68 / 2 + 1 = 35 for the rows
// below.
const char* const banner = "Detected VGA Adapter"; // 20: column 32
const char* const first = "ABCDEFGHIJKLMN";        // 14: column 35
const char* const second = "abcdefghijklmn";

const std::string bannerRows[3] = {at(32, "┌" + rep("─", 20) + "┐"),
                                   at(32, "│Detected VGA Adapter│"),
                                   at(32, "└" + rep("─", 20) + "┘")};
// The title has 13 characters, so a 14-cell border keeps one line character, on the right.
const std::string titled = at(35, "╒Graphic Modes═╕");
const std::string separator = at(35, "├" + rep("─", 14) + "┤");
const std::string closing = at(35, "╘" + rep("═", 14) + "╛");

TEST_F(Table, CallSequences) {
    // A banner takes three rows and leaves one blank, so from row 5 the table starts on row 9. An
    // armed BOTTOMLINE draws its own 10-cell border but leaves the flag at 1, so the next row
    // still gets a title. The line buffer isn't cleared between rows: "xyz" after "ABCDEFGHIJKLMN"
    // shows as "xyzDEFGHIJKLMN", placed at (82 - 3) / 2 + 1 = 40 by its own length.
    const Sequence sequences[] = {
        {"sentinel on an empty table passes one row over", {{'W', "BOTTOMLINE"}}, {}, 0, 6},
        {"banner arms the table",
         {{'A', banner}},
         {{5, bannerRows[0]}, {6, bannerRows[1]}, {7, bannerRows[2]}},
         1,
         9},
        {"banner then sentinel: a frame of the sentinel's own length",
         {{'A', banner}, {'W', "BOTTOMLINE"}},
         {{5, bannerRows[0]},
          {6, bannerRows[1]},
          {7, bannerRows[2]},
          {9, at(32, "╘" + rep("═", 10) + "╛")}},
         1,
         10},
        {"banner, two rows, sentinel",
         {{'A', banner}, {'W', first}, {'W', second}, {'W', "BOTTOMLINE"}},
         {{5, bannerRows[0]},
          {6, bannerRows[1]},
          {7, bannerRows[2]},
          {9, titled},
          {10, at(35, "│ABCDEFGHIJKLMN│")},
          {11, separator},
          {12, at(35, "│abcdefghijklmn│")},
          {13, closing}},
         0,
         14},
        {"a row after a closed table continues it",
         {{'M', ""}, {'W', first}, {'W', "BOTTOMLINE"}, {'W', second}},
         {{5, titled},
          {6, at(35, "│ABCDEFGHIJKLMN│")},
          {7, closing},
          {8, separator},
          {9, at(35, "│abcdefghijklmn│")}},
         0,
         10},
        {"a shorter row keeps the first row's frame and tail, at its own column",
         {{'M', ""}, {'W', first}, {'W', "xyz"}},
         {{5, titled},
          {6, at(35, "│ABCDEFGHIJKLMN│")},
          {7, at(40, "├" + rep("─", 14) + "┤")},
          {8, at(40, "│xyzDEFGHIJKLMN│")}},
         0,
         9},
        {"an armed sentinel, then a row opens a titled table",
         {{'A', banner}, {'W', "BOTTOMLINE"}, {'W', first}},
         {{5, bannerRows[0]},
          {6, bannerRows[1]},
          {7, bannerRows[2]},
          {9, at(32, "╘" + rep("═", 10) + "╛")},
          {10, titled},
          {11, at(35, "│ABCDEFGHIJKLMN│")}},
         0,
         12},
        {"a banner re-arms an open table",
         {{'M', ""}, {'W', first}, {'A', banner}, {'W', second}},
         {{5, titled},
          {6, at(35, "│ABCDEFGHIJKLMN│")},
          {7, bannerRows[0]},
          {8, bannerRows[1]},
          {9, bannerRows[2]},
          {11, titled},
          {12, at(35, "│abcdefghijklmn│")}},
         0,
         13},
    };
    for (const Sequence& s : sequences) {
        // The framework calls SetUp once per test, so each sequence calls it again for a clear
        // screen and lineNum 5.
        SetUp();
        resetTable();
        run(s.calls);
        std::string expected;
        // Rows missing from the map are expected blank, so stray output anywhere on the screen
        // fails the sequence.
        for (int r = 1; r <= 25; ++r) expected += (s.rows.count(r) ? s.rows.at(r) : "") + "\n";
        EXPECT_EQ(screenText(), expected) << s.name;
        EXPECT_EQ(startPrintWhat, s.armedAfter) << s.name;
        EXPECT_EQ(lineNum, s.lineNumAfter) << s.name;
    }
}

TEST_F(Table, TheSentinelIsNeverListedAsARow) {
    startPrintWhat = 1;
    printWhat("BOTTOMLINE");
    EXPECT_EQ(screenText().find("BOTTOMLINE"), std::string::npos);
    // The trailing space makes this an ordinary row. It survives in the screen text because the
    // right border follows it.
    printWhat("BOTTOMLINE ");
    EXPECT_NE(screenText().find("BOTTOMLINE "), std::string::npos) << "only the exact text closes";
}

TEST_F(Table, TitlePlacedOverTheTopBorderByRowLength) {
    struct Case {
        // before and after count the line characters around the title and add up to length - 13,
        // the odd one going after: length 24 gives 5 and 6.
        int length, column, before, after;
    };
    // Lengths the report lists, then the short ones where the title meets
    // the corners; under 11 no title is laid.
    const Case cases[] = {{14, 35, 0, 1},  {15, 34, 1, 1}, {19, 32, 3, 3}, {23, 30, 5, 5},
                          {24, 30, 5, 6},  {25, 29, 6, 6}, {26, 29, 6, 7}, {59, 12, 23, 23},
                          {71, 6, 29, 29}, {13, 35, 0, 0}};
    for (Case c : cases) {
        SetUp();
        startPrintWhat = 1;
        printWhat(std::string(c.length, 'x').c_str());
        EXPECT_EQ(screenRow(5), at(c.column, "╒" + rep("═", c.before) + "Graphic Modes" +
                                                 rep("═", c.after) + "╕"))
            << "length " << c.length;
        EXPECT_EQ(screenRow(6), at(c.column, "│" + std::string(c.length, 'x') + "│"));
    }
    struct Short {
        int length;
        std::string top;
    };
    // At 12 the border with its corners is 14 cells and the title covers the left corner; at 11 it
    // is 13 cells and the title covers it all. From 10 down the plain border stays.
    const Short shorts[] = {
        {12, "Graphic Modes╕"}, {11, "Graphic Modes"}, {10, "╒" + rep("═", 10) + "╕"}, {0, "╒╕"}};
    for (const Short& s : shorts) {
        SetUp();
        startPrintWhat = 1;
        printWhat(std::string(s.length, 'x').c_str());
        EXPECT_EQ(screenRow(5), at((82 - s.length) / 2 + 1, s.top)) << "length " << s.length;
    }
}

TEST_F(Table, BannerIsBlueRowsAndTheirFramesGreen) {
    printAdapt(banner);
    printWhat(first);
    printWhat("BOTTOMLINE");
    // Cells count from 0, so [5][31] is row 6, column 32. The high digit is the background: 1
    // blue, 2 green, 3 the cyan of the clear; F is white.
    EXPECT_EQ(screen.cells[5][31].attr, 0x1F);  // banner text row
    EXPECT_EQ(screen.cells[8][34].attr, 0x2F);  // titled top border
    EXPECT_EQ(screen.cells[9][34].attr, 0x2F);  // the row
    EXPECT_EQ(screen.cells[10][34].attr, 0x2F); // bottom border after a row
    EXPECT_EQ(screen.cells[7][31].attr, 0x3F);  // blank row under the banner keeps the clear
}

} // namespace
