/*
 * Runs the whole report through adaptix() with a faked adapter and scripted keys, then compares
 * the screen captured at a key wait with what is expected. Selected cases are matched against
 * complete golden screens, text and colours apart. The listing table covers drivers 1 to 10 more
 * widely: expected rows and their positions are worked out from it for modes inside and outside
 * each range. Every run goes through runReport(), which starts from fresh state, and each test
 * finishes with one screen before asking for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "fakes/console_fake.h"
#include "fakes/detect_fake.h"
#include "report/adaptix.h"
#include "tests/unit/report_screens.h"
#include "tests/unit/screen_text.h"

namespace {

// The program run up to the report's wait for a key: its screen then.
const Screen& runReport(int16_t driver, int16_t mode, unsigned char textMode) {
    // The reset comes first because it also clears the key script; after memoryKey() it would
    // throw the queued keys away.
    freshState();
    memorySetTextMode(textMode);
    memorySetAdapter(driver, mode);
    // One key for each of the two waits in a run, the count that WholeScreens checks.
    memoryKey('x');
    memoryKey('x');
    // A writable array, because argv holds char* and a string literal is const.
    static char name[] = "adaptix";
    char* argv[] = {name, nullptr};
    adaptix(1, argv);
    return memoryScreenAtKeyWait(1);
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
        const Screen& shown = runReport(c.driver, c.mode, c.textMode);
        EXPECT_EQ(screenText(shown), goldenText(c.golden)) << c.name;
        EXPECT_EQ(screenColours(shown), goldenColours(c.golden)) << c.name;
        // The golden colours record only background letters, so the foreground needs this check of
        // its own.
        EXPECT_TRUE(allWhiteOnColour(shown)) << c.name;
        EXPECT_EQ(memoryKeyWaits(), 2) << c.name;
        EXPECT_EQ(memoryDetections(), 1) << c.name;
    }
}

// Each adapter as the screen shows it at its highest mode: the banner on
// row 6 and the rows from row 10 on, each at its column, highest mode
// first, and the bottom border under them. Every character counts,
// trailing spaces and the odd texts included.
struct Listing {
    int16_t driver;
    int16_t reported; // the mode the graphics library reports with it
    int bannerColumn;
    const char* banner;
    int rowColumn;
    // One row per mode, so the size gives the range: five rows mean modes 4 down to 0, with mode 4
    // at index 0.
    std::vector<const char*> rows;
    const char* bottom;
};

const Listing listings[] = {
    {1,
     4,
     31,
     "│Detected CGA  Adapter│",
     29,
     {"│640x200 1 page           │", "│320x200 palette 3; 1 page│", "│320x200 palette 2: 1 page│",
      "│320x200 palette 1; 1 page│", "│320x200 palette 0; 1 page│"},
     "╘═════════════════════════╛"},
    {2,
     5,
     31,
     "│Detected MCGA Adapter│",
     29,
     {"│640x480 1 page           │", "│640x200 1 page           │", "│320x200 palette 3; 1 page│",
      "│320x200 palette 2; 1 page│", "│320x200 palette 1; 1 page│", "│320x200 palette 0; 1 page│"},
     "╘═════════════════════════╛"},
    {3,
     1,
     31,
     "│Detected EGA  Adapter│",
     30,
     {"│640x350 16 color 2 pages│", "│640x200 16 color 4 pages│"},
     "╘════════════════════════╛"},
    {4,
     0,
     31,
     "│Detected EGA64 Adapter│",
     30,
     {"│640x350 4 color  1 page│", "│640x200 16 color 1 page│"},
     "╘═══════════════════════╛"},
    {5,
     0,
     29,
     "│Detected EGA MONO Adapter│",
     12,
     {"│640x350: if 64K on card - 1 page, if 256K on card - 4 pages│"},
     "╘═══════════════════════════════════════════════════════════╛"},
    {6,
     0,
     29,
     "│Detected IBM 8514 Adapter│",
     32,
     {"│1024x768 256 colors│", "│640 x480 256 colors│"},
     "╘═══════════════════╛"},
    {7, 0, 29, "│Detected HERC MONO Adapter│", 34, {"│720x348 2 pages│"}, "╘═══════════════╛"},
    {8,
     5,
     30,
     "│Detected ATT400 Adapter│",
     29,
     {"│640x400 1 page           │", "│640x200 1 page           │", "│320x200 palette 3; 1 page│",
      "│320x200 palette 2; 1 page│", "│320x200 palette 1; 1 page│", "│320x200 palette 0; 1 page│"},
     "╘═════════════════════════╛"},
    {9,
     2,
     32,
     "│Detected VGA Adapter│",
     30,
     {"│640x480 16 color 1 page │", "│640x350 16 color 2 pages│", "│640x200 16 color 4 pages│"},
     "╘════════════════════════╛"},
    {10, 0, 30, "│Detected PC3270 Adapter│", 35, {"│720x350 1 page│"}, "╘══════════════╛"},
};

// Columns count from 1, so column 34 gets 33 blanks in front. A column of 0 would turn the count
// into a huge unsigned number and the string constructor would throw.
std::string at(int column, const char* text) {
    return std::string(column - 1, ' ') + text;
}

// Background letter of the cell at (column, row).
char background(const Screen& s, int x, int row) {
    // Bits 4 to 6 pick the letter: 0x1F gives 1, B, and 0x2F gives 2, G. The mask drops bit 7,
    // keeping the index within the eight letters.
    return "kBGCR567"[(s.cells[row - 1][x - 1].attr >> 4) & 7];
}

// Reported at mode m, an adapter lists its rows from mode m down to 0: the
// last m + 1 of its listing. A mode outside its range lists none.
TEST(Report, EveryAdapterListsItsModesFromTheReportedOneDown) {
    const std::string prompt = at(34, "Press any key...");
    for (const Listing& l : listings) {
        int highest = static_cast<int>(l.rows.size()) - 1;
        // Both ends of the range and the first mode beyond each. The reported mode equals one of
        // the ends in this table, so that mode simply runs twice.
        for (int mode : {-1, 0, int(l.reported), highest, highest + 1}) {
            SCOPED_TRACE("driver " + std::to_string(l.driver) + " mode " + std::to_string(mode));
            const Screen& s = runReport(l.driver, static_cast<int16_t>(mode), 3);
            EXPECT_EQ(screenRow(6, s), at(l.bannerColumn, l.banner));
            EXPECT_EQ(background(s, l.bannerColumn, 6), 'B');
            EXPECT_EQ(screenRow(8, s), "");
            // With no rows to list, the banner's own short border closes it on row 9 and the
            // prompt moves up to row 11, still on blue.
            if (mode < 0 || mode > highest) {
                EXPECT_EQ(screenRow(9, s), at(l.bannerColumn, "╘══════════╛"));
                EXPECT_EQ(background(s, l.bannerColumn, 9), 'B');
                EXPECT_EQ(screenRow(11, s), prompt);
                EXPECT_EQ(background(s, 34, 11), 'B');
                continue;
            }
            int row = 10;
            // Rows stand two apart, with a frame line between. For driver 9 at mode 1, highest is
            // 2, so i runs from 1 to 2 and fills rows 10 and 12. The loop leaves row at 14: the
            // bottom border is on 13, 14 is blank and the prompt is on 15.
            for (int i = highest - mode; i <= highest; ++i, row += 2) {
                EXPECT_EQ(screenRow(row, s), at(l.rowColumn, l.rows[i]));
                EXPECT_EQ(background(s, l.rowColumn, row), 'G');
            }
            EXPECT_EQ(screenRow(row - 1, s), at(l.rowColumn, l.bottom));
            EXPECT_EQ(screenRow(row, s), "");
            EXPECT_EQ(screenRow(row + 1, s), prompt);
            // After a listing the prompt has the green of the rows, not the blue of the banner.
            EXPECT_EQ(background(s, 34, row + 1), 'G');
        }
    }
}

TEST(Report, DriverCodesOutsideTheCatalogueGetTheMessageRow) {
    // 0 and 11 lie just outside the listed drivers 1 to 10, and -32768 is the lowest int16_t. -2
    // is left out because it has its own screens for no graphics adapter, while its neighbours -3
    // and -1 get the message row.
    for (int16_t driver : {int16_t(-3), int16_t(-1), int16_t(0), int16_t(11), int16_t(-32768)}) {
        const Screen& s = runReport(driver, 0, 3);
        EXPECT_EQ(screenText(s), goldenText(unknownAdapter)) << driver;
        EXPECT_EQ(screenColours(s), goldenColours(unknownAdapter)) << driver;
    }
}

} // namespace
