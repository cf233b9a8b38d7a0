/*
 * Runs the adapter report with a faked detection and a scripted key, then checks what it drew on
 * the in-memory screen. runReport resets the shared globals, chooses the adapter to be detected,
 * draws the check box and calls reportAdapter. Some tests compare whole stored screens; others
 * work out columns, rows and colours from a table of text lengths. That table has to stay in
 * driver order, because one test indexes it by position.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/lines.h"
#include "console/screen.h"
#include "fakes/console_fake.h"
#include "fakes/detect_fake.h"
#include "report/catalogue.h"
#include "report/report.h"
#include "tests/unit/report_screens.h"
#include "tests/unit/screen_text.h"

namespace {

// The report as it runs after the check box: cyan, from row 5.
void runReport(int16_t driver, int16_t mode, unsigned char textMode) {
    // The reset comes first because it also empties the key script, so the adapter and key below
    // must be set after it.
    freshState();
    memorySetTextMode(textMode);
    memorySetAdapter(driver, mode);
    memoryKey('x');
    textcolor(WHITE);
    textbackground(BLUE);
    clrscr();
    lineNum = 1;
    textbackground(CYAN);
    static constexpr Line checkBox[] = {
        cp437("┌──────────────────────────────┐"),
        cp437("│Checking video adapter card...│"),
        cp437("└──────────────────────────────┘"),
    };
    for (const Line& line : checkBox) printc(line.text);
    // The box takes rows 1 to 3 and this blank line row 4, which puts the banner's text on row 6.
    ln();
    int16_t gd = 0, gm = 0;
    reportAdapter(&gd, &gm);
}

struct Shown {
    const char* name;
    int16_t driver, mode;
    unsigned char textMode;
    const Golden& golden;
};

TEST(Report, WholeScreens) {
    const Shown cases[] = {
        {"VGA, mode 2", 9, 2, 3, vgaMode2},
        {"EGA MONO, mode 0: the 61-wide frame at column 12", 5, 0, 7, egaMonoMode0},
        {"VGA above its modes: banner and the short bottom border, blue", 9, 3, 3,
         vgaAboveItsModes},
        {"no graphics adapter, monochrome text mode", -2, 0, 7, noGraphicsMonochrome},
        {"no graphics adapter, colour text mode", -2, 0, 3, noGraphicsColour},
        {"an adapter the catalogue has no name for", 0, 0, 3, unknownAdapter},
        {"CGA, mode 4: its odd banner and mode-2 texts", 1, 4, 3, cgaMode4},
        {"MCGA, mode 5: six rows, prompt on row 23", 2, 5, 3, mcgaMode5},
    };
    for (const Shown& c : cases) {
        runReport(c.driver, c.mode, c.textMode);
        EXPECT_EQ(screenText(), goldenText(c.golden)) << c.name;
        EXPECT_EQ(screenColours(), goldenColours(c.golden)) << c.name;
        EXPECT_TRUE(allWhiteOnColour()) << c.name;
        EXPECT_EQ(memoryKeyWaits(), 1) << c.name;
        EXPECT_EQ(memoryDetections(), 1) << c.name;
    }
}

// Banner length and row length of each catalogue adapter, by driver code.
struct Expected {
    int16_t driver;
    // Lengths leave out the two border cells. Modes count from 0, so highest 4 means up to five
    // rows.
    int bannerLength, highest, rowLength;
    int16_t reported; // the mode the graphics library reports with it
};

const Expected catalogue[] = {
    {1, 21, 4, 25, 4}, {2, 21, 5, 25, 5}, {3, 21, 1, 24, 1}, {4, 22, 1, 23, 0}, {5, 25, 0, 59, 0},
    {6, 25, 1, 19, 0}, {7, 26, 0, 15, 0}, {8, 23, 5, 25, 5}, {9, 20, 2, 24, 2}, {10, 23, 0, 14, 0},
};

// Left border column, from 1, of a framed text. The division drops the half: length 20 gives 62 /
// 2 + 1 = 32, length 21 gives 61 / 2 + 1 = 31.
int column(int length) {
    return (82 - length) / 2 + 1;
}

// Background letter of the cell at (column, row).
char background(int x, int row) {
    // Bits 4 to 6 hold the background and bit 7 is masked off, so 0x2F gives index 2, 'G'.
    return "kBGCR567"[(screen.cells[row - 1][x - 1].attr >> 4) & 7];
}

TEST(Report, WhichRowsAreListedWhereAndInWhichColours) {
    for (const Expected& e : catalogue) {
        // One below the range, the lowest, the reported, the highest and one above. Values may
        // repeat: driver 5 gives -1, 0, 0, 0, 1.
        for (int16_t mode :
             {int16_t(-1), int16_t(0), e.reported, int16_t(e.highest), int16_t(e.highest + 1)}) {
            SCOPED_TRACE("driver " + std::to_string(e.driver) + " mode " + std::to_string(mode));
            runReport(e.driver, mode, 3);
            int bannerColumn = column(e.bannerLength);
            EXPECT_EQ(screenRow(6), std::string(bannerColumn - 1, ' ') + "│" +
                                        adapters[e.driver - 1].banner + "│");
            EXPECT_EQ(background(bannerColumn, 6), 'B');
            EXPECT_EQ(screenRow(8), "");
            // A mode in range lists itself and all lower ones, so mode 2 gives three rows; a mode
            // out of range lists none.
            int rows = (mode >= 0 && mode <= e.highest) ? mode + 1 : 0;
            if (rows == 0) {
                // With no rows the closing border is ten cells wide, whatever the banner's length,
                // and keeps the banner's column and blue.
                EXPECT_EQ(screenRow(9), std::string(bannerColumn - 1, ' ') + "╘══════════╛");
                EXPECT_EQ(background(bannerColumn, 9), 'B');
                EXPECT_EQ(screenRow(11), std::string(33, ' ') + "Press any key...");
                EXPECT_EQ(background(34, 11), 'B');
                continue;
            }
            int rowColumn = column(e.rowLength);
            for (int i = 0; i < rows; ++i) {
                // Borders and separators take the rows between. With mode 2, modes 2, 1 and 0 are
                // on rows 10, 12 and 14, the closing border is on 15 and the prompt on 17.
                int row = 10 + 2 * i;
                const char* text = adapters[e.driver - 1].modes[mode - i];
                EXPECT_EQ(screenRow(row), std::string(rowColumn - 1, ' ') + "│" + text + "│");
                EXPECT_EQ(background(rowColumn, row), 'G');
            }
            int bottom = 9 + 2 * rows;
            // The blanks before the corner are one byte each and the corner is three in UTF-8, so
            // this cuts out just that character.
            EXPECT_EQ(screenRow(bottom).substr(rowColumn - 1, 3), "╘");
            EXPECT_EQ(screenRow(bottom + 1), "");
            EXPECT_EQ(screenRow(bottom + 2), std::string(33, ' ') + "Press any key...");
            EXPECT_EQ(background(34, bottom + 2), 'G');
        }
    }
}

TEST(Report, DriverCodesOutsideTheCatalogueGetTheMessageRow) {
    // 0 and 11 lie just outside codes 1 to 10. -2 is left out because it has screens of its own.
    for (int16_t driver : {int16_t(-3), int16_t(-1), int16_t(0), int16_t(11), int16_t(-32768)}) {
        runReport(driver, 0, 3);
        EXPECT_EQ(screenText(), goldenText(unknownAdapter)) << driver;
        EXPECT_EQ(screenColours(), goldenColours(unknownAdapter)) << driver;
    }
}

// The texts are spelled out here, not read from adapters, so a changed catalogue text of the same
// length fails here even where the row test above still passes.
TEST(Report, EveryBannerAndModeAsItReads) {
    // Character for character, trailing spaces and odd texts included.
    const char* const shown[10][7] = {
        {"Detected CGA  Adapter", "320x200 palette 0; 1 page", "320x200 palette 1; 1 page",
         "320x200 palette 2: 1 page", "320x200 palette 3; 1 page", "640x200 1 page           "},
        {"Detected MCGA Adapter", "320x200 palette 0; 1 page", "320x200 palette 1; 1 page",
         "320x200 palette 2; 1 page", "320x200 palette 3; 1 page", "640x200 1 page           ",
         "640x480 1 page           "},
        {"Detected EGA  Adapter", "640x200 16 color 4 pages", "640x350 16 color 2 pages"},
        {"Detected EGA64 Adapter", "640x200 16 color 1 page", "640x350 4 color  1 page"},
        {"Detected EGA MONO Adapter",
         "640x350: if 64K on card - 1 page, if 256K on card - 4 pages"},
        {"Detected IBM 8514 Adapter", "640 x480 256 colors", "1024x768 256 colors"},
        {"Detected HERC MONO Adapter", "720x348 2 pages"},
        {"Detected ATT400 Adapter", "320x200 palette 0; 1 page", "320x200 palette 1; 1 page",
         "320x200 palette 2; 1 page", "320x200 palette 3; 1 page", "640x200 1 page           ",
         "640x400 1 page           "},
        {"Detected VGA Adapter", "640x200 16 color 4 pages", "640x350 16 color 2 pages",
         "640x480 16 color 1 page "},
        {"Detected PC3270 Adapter", "720x350 1 page"},
    };
    for (int d = 0; d < 10; ++d) {
        const Expected& e = catalogue[d];
        runReport(e.driver, e.highest, 3);
        int bc = column(e.bannerLength);
        EXPECT_EQ(screenRow(6), std::string(bc - 1, ' ') + "│" + shown[d][0] + "│");
        int rc = column(e.rowLength);
        // Driver 1 has mode 4 on row 10 and mode 0 on row 18. Slot 0 of shown holds the banner,
        // hence m + 1.
        for (int m = e.highest, row = 10; m >= 0; --m, row += 2)
            EXPECT_EQ(screenRow(row), std::string(rc - 1, ' ') + "│" + shown[d][m + 1] + "│")
                << shown[d][0] << " mode " << m;
    }
}

} // namespace
