// The real program in a pseudo-terminal behind libvterm, a real terminal
// emulator: what the user sees cell by cell, the keys as terminals send
// them, and the terminal left as it was on every way out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "vt_harness.h"

namespace {

const std::string program = ADAPTIX_PATH;

// A screen as the user reads it: 25 rows (trailing blanks left out) and
// each row's background colours, one letter a cell (B blue, G green,
// C cyan, R red); a null colour row is blue all along, the clear's colour.
struct Golden {
    const char* rows[25];
    const char* colours[25];
};

const Golden opening = {
    {
        /*  1 */ "",
        /*  2 */ "",
        /*  3 */ "",
        /*  4 */ "",
        /*  5 */ "",
        /*  6 */ "         ┌─────────────────────────────────────────────────────────────┐",
        /*  7 */ "         │  ADAPTIX 2.0  -  Video Adapter Identifier  -  by Quillmere  │",
        /*  8 */ "         └─────────────────────────────────────────────────────────────┘",
        /*  9 */ "",
        /* 10 */ "     ┌──────────────────────────────────────────────────────────────────────┐",
        /* 11 */ "     │This program checks to see what kind of video adapter is installed    │",
        /* 12 */ "     │in this computer system.  In particular, the check is done to find out│",
        /* 13 */ "     │what kind of graphic card is installed and what graphics modes are    │",
        /* 14 */ "     │available.  This information may be useful when you want to know if a │",
        /* 15 */ "     │certain type of software will run on a given PC.  The information may │",
        /* 16 */ "     │also be of value in diagnostic and repair work.                       │",
        /* 17 */ "     └──────────────────────────────────────────────────────────────────────┘",
        /* 18 */ "",
        /* 19 */ "                                ┌────────────────┐",
        /* 20 */ "                                │Press any key...│",
        /* 21 */ "                                └────────────────┘",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ nullptr,
        /*  2 */ nullptr,
        /*  3 */ nullptr,
        /*  4 */ nullptr,
        /*  5 */ nullptr,
        /*  6 */ nullptr,
        /*  7 */ nullptr,
        /*  8 */ nullptr,
        /*  9 */ nullptr,
        /* 10 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 11 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 12 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 13 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 14 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 15 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 16 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 17 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBBB",
        /* 18 */ nullptr,
        /* 19 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 20 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 21 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

const Golden reportNone = {
    {
        /*  1 */ "                         ┌──────────────────────────────┐",
        /*  2 */ "                         │Checking video adapter card...│",
        /*  3 */ "                         └──────────────────────────────┘",
        /*  4 */ "",
        /*  5 */ "",
        /*  6 */ "",
        /*  7 */ "                                 Press any key...",
        /*  8 */ "",
        /*  9 */ "",
        /* 10 */ "",
        /* 11 */ "",
        /* 12 */ "",
        /* 13 */ "",
        /* 14 */ "",
        /* 15 */ "",
        /* 16 */ "",
        /* 17 */ "",
        /* 18 */ "",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  2 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  3 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  4 */ nullptr,
        /*  5 */ nullptr,
        /*  6 */ nullptr,
        /*  7 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /*  8 */ nullptr,
        /*  9 */ nullptr,
        /* 10 */ nullptr,
        /* 11 */ nullptr,
        /* 12 */ nullptr,
        /* 13 */ nullptr,
        /* 14 */ nullptr,
        /* 15 */ nullptr,
        /* 16 */ nullptr,
        /* 17 */ nullptr,
        /* 18 */ nullptr,
        /* 19 */ nullptr,
        /* 20 */ nullptr,
        /* 21 */ nullptr,
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

const Golden reportVga = {
    {
        /*  1 */ "                         ┌──────────────────────────────┐",
        /*  2 */ "                         │Checking video adapter card...│",
        /*  3 */ "                         └──────────────────────────────┘",
        /*  4 */ "",
        /*  5 */ "                               ┌────────────────────┐",
        /*  6 */ "                               │Detected VGA Adapter│",
        /*  7 */ "                               └────────────────────┘",
        /*  8 */ "",
        /*  9 */ "                             ╒═════Graphic Modes══════╕",
        /* 10 */ "                             │640x480 16 color 1 page │",
        /* 11 */ "                             ├────────────────────────┤",
        /* 12 */ "                             │640x350 16 color 2 pages│",
        /* 13 */ "                             ├────────────────────────┤",
        /* 14 */ "                             │640x200 16 color 4 pages│",
        /* 15 */ "                             ╘════════════════════════╛",
        /* 16 */ "",
        /* 17 */ "                                 Press any key...",
        /* 18 */ "",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  2 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  3 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  4 */ nullptr,
        /*  5 */ nullptr,
        /*  6 */ nullptr,
        /*  7 */ nullptr,
        /*  8 */ nullptr,
        /*  9 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 10 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 11 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 12 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 13 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 14 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 15 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 16 */ nullptr,
        /* 17 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 18 */ nullptr,
        /* 19 */ nullptr,
        /* 20 */ nullptr,
        /* 21 */ nullptr,
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

const Golden reportNoInformation = {
    {
        /*  1 */ "                         ┌──────────────────────────────┐",
        /*  2 */ "                         │Checking video adapter card...│",
        /*  3 */ "                         └──────────────────────────────┘",
        /*  4 */ "",
        /*  5 */ "     ╒═════════════════════════════Graphic Modes═════════════════════════════╕",
        /*  6 */ "     │This program has no information on what type of video card is installed│",
        /*  7 */ "     ╘═══════════════════════════════════════════════════════════════════════╛",
        /*  8 */ "",
        /*  9 */ "                                 Press any key...",
        /* 10 */ "",
        /* 11 */ "",
        /* 12 */ "",
        /* 13 */ "",
        /* 14 */ "",
        /* 15 */ "",
        /* 16 */ "",
        /* 17 */ "",
        /* 18 */ "",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  2 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  3 */ "BBBBBBBBBBBBBBBBBBBBBBBBBCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCBBBBBBBBBBBBBBBBBBBBBBB",
        /*  4 */ nullptr,
        /*  5 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBB",
        /*  6 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBB",
        /*  7 */ "BBBBBGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGGBB",
        /*  8 */ nullptr,
        /*  9 */ "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBGGGGGGGGGGGGGGGGBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB",
        /* 10 */ nullptr,
        /* 11 */ nullptr,
        /* 12 */ nullptr,
        /* 13 */ nullptr,
        /* 14 */ nullptr,
        /* 15 */ nullptr,
        /* 16 */ nullptr,
        /* 17 */ nullptr,
        /* 18 */ nullptr,
        /* 19 */ nullptr,
        /* 20 */ nullptr,
        /* 21 */ nullptr,
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

const Golden reportMonochrome = {
    {
        /*  1 */ "                         ┌──────────────────────────────┐",
        /*  2 */ "                         │Checking video adapter card...│",
        /*  3 */ "                         └──────────────────────────────┘",
        /*  4 */ "",
        /*  5 */ "                            ╒══════Graphic Modes═══════╕",
        /*  6 */ "                            │Monochrome Display Adapter│",
        /*  7 */ "                            ╘══════════════════════════╛",
        /*  8 */ "",
        /*  9 */ "                                 Press any key...",
        /* 10 */ "",
        /* 11 */ "",
        /* 12 */ "",
        /* 13 */ "",
        /* 14 */ "",
        /* 15 */ "",
        /* 16 */ "",
        /* 17 */ "",
        /* 18 */ "",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ nullptr,
        /*  2 */ nullptr,
        /*  3 */ nullptr,
        /*  4 */ nullptr,
        /*  5 */ nullptr,
        /*  6 */ nullptr,
        /*  7 */ nullptr,
        /*  8 */ nullptr,
        /*  9 */ nullptr,
        /* 10 */ nullptr,
        /* 11 */ nullptr,
        /* 12 */ nullptr,
        /* 13 */ nullptr,
        /* 14 */ nullptr,
        /* 15 */ nullptr,
        /* 16 */ nullptr,
        /* 17 */ nullptr,
        /* 18 */ nullptr,
        /* 19 */ nullptr,
        /* 20 */ nullptr,
        /* 21 */ nullptr,
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

const Golden notice = {
    {
        /*  1 */ "",
        /*  2 */ "",
        /*  3 */ "",
        /*  4 */ "",
        /*  5 */ "",
        /*  6 */ "      ┌───────────────────────────────────────────────────────────────────┐",
        /*  7 */ "      │     ADAPTIX is ShareWare.  If you use it, please send $5.00.      │",
        /*  8 */ "      ├──────────────────────────── SEND TO ──────────────────────────────┤",
        /*  9 */ "      │                             Quillmere                             │",
        /* 10 */ "      │                         1 Imaginary Lane                          │",
        /* 11 */ "      │                         Anytown, ZZ 00000                         │",
        /* 12 */ "      ├───────────────────────────────────────────────────────────────────┤",
        /* 13 */ "      │     The complete source code of ADAPTIX is available. Send $15.00 │",
        /* 14 */ "      ├───────────────────────────────────────────────────────────────────┤",
        /* 15 */ "      │  At DOS Enter: \"ADAPTIX PRINT\" to print a ShareWare Envelope      │",
        /* 16 */ "      └───────────────────────────────────────────────────────────────────┘",
        /* 17 */ "",
        /* 18 */ "",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
    },
    {
        /*  1 */ nullptr,
        /*  2 */ nullptr,
        /*  3 */ nullptr,
        /*  4 */ nullptr,
        /*  5 */ nullptr,
        /*  6 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /*  7 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /*  8 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /*  9 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 10 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 11 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 12 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 13 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 14 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 15 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 16 */ "BBBBBBRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRBBBBB",
        /* 17 */ nullptr,
        /* 18 */ nullptr,
        /* 19 */ nullptr,
        /* 20 */ nullptr,
        /* 21 */ nullptr,
        /* 22 */ nullptr,
        /* 23 */ nullptr,
        /* 24 */ nullptr,
        /* 25 */ nullptr,
    },
};

// The first `n` characters of a UTF-8 row, trailing blanks dropped.
std::string crop(const std::string& s, int n) {
    size_t i = 0;
    for (int k = 0; k < n && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    std::string out = s.substr(0, i);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// What a terminal of rows x cols shows of the screen: its top-left corner,
// the rest blank.
std::string expectedText(const Golden& g, int rows = 25, int cols = 80) {
    std::string out;
    for (int r = 0; r < rows; ++r) out += (r < 25 ? crop(g.rows[r], cols) : "") + "\n";
    return out;
}

std::string expectedColours(const Golden& g, int rows = 25, int cols = 80) {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        std::string line = r < 25 && g.colours[r] ? g.colours[r] : std::string(80, 'B');
        line.resize(cols, 'B'); // the clear filled the whole window
        out += line + "\n";
    }
    return out;
}

char letter(int ansi) {
    switch (ansi) {
    case -1:
        return '.'; // the terminal's own
    case 0:
        return 'k';
    case 1:
        return 'R';
    case 2:
        return 'G';
    case 3:
        return 'Y';
    case 4:
        return 'B';
    case 5:
        return 'M';
    case 6:
        return 'C';
    case 7:
        return 'W';
    default:
        return '?';
    }
}

std::string colours(const VtSession& run, int rows = 25, int cols = 80) {
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) out += letter(run.bg(r, c));
        out += "\n";
    }
    return out;
}

void expectScreen(const VtSession& run, const Golden& g, int rows = 25, int cols = 80) {
    EXPECT_EQ(run.text(), expectedText(g, rows, cols));
    EXPECT_EQ(colours(run, rows, cols), expectedColours(g, rows, cols));
}

// Cells whose foreground is not the PC's bright white: palette colour 15,
// or white (7) in bold where the terminal has only eight colours.
int notBrightWhite(const VtSession& run, bool eightColours = false) {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
            n += eightColours ? !(run.fg(r, c) == 15 && run.bold(r, c)) : run.fg(r, c) != 15;
    return n;
}

// Where "Press any key..." ends on the report: the cursor stands there.
int promptRow(const Golden& g) {
    for (int r = 0; r < 25; ++r)
        if (std::string(g.rows[r]).find("Press any key...") == 33) return r + 1;
    return 0;
}

bool isDisplayDevice(const std::string& name, const char* prefix) {
    if (name.compare(0, strlen(prefix), prefix) != 0 || name.size() == strlen(prefix)) return false;
    return name.find_first_not_of("0123456789", strlen(prefix)) == std::string::npos;
}

bool anyEntry(const char* dir, const char* prefix) {
    DIR* d = opendir(dir);
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) found = found || isDisplayDevice(e->d_name, prefix);
    closedir(d);
    return found;
}

// The report this machine gets, from what sysfs says of its display
// hardware: a VGA-compatible PCI controller (class 0x0300xx), other
// display hardware (class 0x03xxxx, a DRM card, a framebuffer), or none.
const Golden& expectedReport(bool monochrome) {
    bool vga = false, display = false;
    if (DIR* d = opendir("/sys/bus/pci/devices")) {
        while (dirent* e = readdir(d)) {
            std::ifstream f(std::string("/sys/bus/pci/devices/") + e->d_name + "/class");
            unsigned long cls = 0;
            if (f >> std::hex >> cls) {
                vga = vga || (cls >> 8) == 0x0300;
                display = display || (cls >> 16) == 0x03;
            }
        }
        closedir(d);
    }
    display =
        display || anyEntry("/sys/class/drm", "card") || anyEntry("/sys/class/graphics", "fb");
    if (vga) return reportVga;
    if (display) return reportNoInformation;
    return monochrome ? reportMonochrome : reportNone;
}

int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

bool hasHighBytes(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string threeScreens() {
    return expectedText(opening) + expectedText(expectedReport(true)) + expectedText(notice);
}

#define EXPECT_CURSOR(run, row, col)                                                               \
    do {                                                                                           \
        EXPECT_EQ((run).cursorRow(), row);                                                         \
        EXPECT_EQ((run).cursorCol(), col);                                                         \
    } while (0)

TEST(Terminal, WholeRunShowsEveryScreenAndLeavesTheTerminalAsItWas) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening);
    EXPECT_EQ(notBrightWhite(run), 0);
    EXPECT_CURSOR(run, 21, 51); // just after the key box, where the PC's cursor stood
    EXPECT_NE(run.stty(), run.sttyBefore()) << "keys are read raw";
    // What the opening screen cost, and colours sent only when they change:
    // blue for the title, green once for the introduction and the key box.
    const std::string first = run.output();
    std::cout << "opening screen: " << first.size() << " bytes written to the terminal\n";
    RecordProperty("opening_screen_bytes", static_cast<int>(first.size()));
    EXPECT_EQ(count(first, "\x1b[44m"), 1);
    EXPECT_EQ(count(first, "\x1b[42m"), 1);
    EXPECT_EQ(count(first, "\x1b[97m"), 1);
    EXPECT_EQ(count(first, "\x1b[?1049h"), 0) << "no alternate screen";

    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    const Golden& report = expectedReport(false);
    expectScreen(run, report);
    EXPECT_EQ(notBrightWhite(run), 0);
    EXPECT_CURSOR(run, promptRow(report), 50);

    run.send("x");
    int status = run.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectScreen(run, notice); // the last screen stays
    EXPECT_CURSOR(run, 19, 1); // the shell's prompt goes under the notice's cursor row
    EXPECT_TRUE(run.penIsDefault());
    EXPECT_EQ(run.scrolledLines(), 0);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

TEST(Terminal, AnExtendedKeyIsOneKeystroke) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\x1bOP"); // F1: the report's own wait is not skipped
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_FALSE(run.exited());
    expectScreen(run, expectedReport(false));
    run.send("\x1b[1;5A"); // Ctrl-Up, xterm's form
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice);
}

TEST(Terminal, ALoneEscapeIsAKeyAfterItsShortWait) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\x1b");
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_FALSE(run.exited());
    expectScreen(run, expectedReport(false));
    run.send("\x1b");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Terminal, UnknownSequencesAreSwallowedWhole) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    size_t before = run.output().size();
    run.send("\x1b[99~\x1b[?1;2c\x1b[E");
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_FALSE(run.exited());
    EXPECT_EQ(run.output().size(), before) << "still waiting, nothing drawn";
    expectScreen(run, opening);
    run.send("y");
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, expectedReport(false));
}

struct Ending {
    const char* name;
    const char* keys; // typed on the terminal
    int kill;         // or sent by kill(1)
    int signal;       // what the program dies of
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class EndedBySignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndedBySignal, AtTheKeyWaitRestoresTheTerminalAndStillDies) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    if (GetParam().kill)
        run.signal(GetParam().kill);
    else
        run.send(GetParam().keys);
    int status = run.waitExit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_TRUE(run.penIsDefault());
    EXPECT_CURSOR(run, 22, 1); // under the row the cursor was on
    expectScreen(run, opening);
}

const Ending endings[] = {
    {"ctrl_c", "\x03", 0, SIGINT},
    {"ctrl_backslash", "\x1c", 0, SIGQUIT},
    {"sigterm", "", SIGTERM, SIGTERM},
    {"sighup", "", SIGHUP, SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, CtrlZSuspendsWithTheTerminalRestoredAndResumesRepainted) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\x1a");
    ASSERT_TRUE(run.waitStopped());
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_TRUE(run.penIsDefault());
    EXPECT_CURSOR(run, 22, 1);
    run.emulate("\x1b[H\x1b[2J$ fg\r\n"); // the shell's own output meanwhile
    run.continueJob();
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening);
    EXPECT_NE(run.stty(), run.sttyBefore()) << "raw again";
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, expectedReport(false));
    run.send("\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

TEST(Terminal, ASmallTerminalShowsTheTopLeftWithoutWrappingOrScrolling) {
    VtOptions small;
    small.rows = 20;
    small.cols = 60;
    VtSession run(program, small);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening, 20, 60);
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, expectedReport(false), 20, 60);
    run.send("\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice, 20, 60);
    EXPECT_CURSOR(run, 19, 1);
    EXPECT_EQ(run.scrolledLines(), 0);
}

TEST(Terminal, AResizeRepaintsFromTheScreen) {
    VtOptions small;
    small.rows = 20;
    small.cols = 60;
    VtSession run(program, small);
    ASSERT_TRUE(run.waitForKeyWait());
    run.resize(25, 80);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening);
    EXPECT_CURSOR(run, 21, 51);
}

TEST(Terminal, ALargeTerminalIsClearedWholeAndDrawnInItsTopLeft) {
    VtOptions large;
    large.rows = 30;
    large.cols = 100;
    VtSession run(program, large);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening, 30, 100);
    run.send("\r\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice, 30, 100);
    EXPECT_CURSOR(run, 19, 1);
}

TEST(Terminal, OutsideUtf8FramesUseTheTerminalsLineDrawingSet) {
    VtOptions c;
    c.env = {"TERM=xterm-256color", "LANG=C"};
    c.utf8 = false;
    VtSession run(program, c);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening); // the emulator shows the set's lines as box characters
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice);
    EXPECT_FALSE(hasHighBytes(run.output())) << "neither UTF-8 nor code page 437 bytes";
    run.emulate("q");
    EXPECT_EQ(run.ch(19, 1), static_cast<uint32_t>('q')) << "the ordinary character set is back";
}

// The frames as + - | = where the terminal has no line-drawing set.
std::string asAscii(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        std::string glyph = utf8.substr(i, 3);
        i += 3;
        out += glyph == "─" ? "-" : glyph == "═" ? "=" : glyph == "│" || glyph == "║" ? "|" : "+";
    }
    return out;
}

TEST(Terminal, WithoutALineDrawingSetFramesArePlainAscii) {
    VtOptions c;
    c.env = {"TERM=xterm-r5", "LANG=C"}; // no acsc, no colours
    c.utf8 = false;
    VtSession run(program, c);
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_EQ(run.text(), asAscii(expectedText(opening)));
    EXPECT_EQ(run.row(7).substr(0, 12), "         |  ");
    run.send("\r\r");
    run.waitExit();
    EXPECT_EQ(run.text(), asAscii(expectedText(notice)));
    EXPECT_FALSE(hasHighBytes(run.output()));
}

struct Locale {
    const char* name;
    std::vector<std::string> env;
    bool utf8;
};

void PrintTo(const Locale& l, std::ostream* os) {
    *os << l.name;
}

class Locales : public ::testing::TestWithParam<Locale> {};

TEST_P(Locales, TheFirstSetOfLcAllLcCtypeLangDecides) {
    VtOptions o;
    o.env = GetParam().env;
    o.env.push_back("TERM=xterm-256color");
    o.utf8 = GetParam().utf8;
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_EQ(count(run.output(), "┌"), GetParam().utf8 ? 3 : 0);
    EXPECT_EQ(hasHighBytes(run.output()), GetParam().utf8);
    expectScreen(run, opening);
}

const Locale locales[] = {
    {"lang_utf8", {"LANG=C.UTF-8"}, true},
    {"lc_ctype_lowercase_utf8", {"LC_CTYPE=en_US.utf8", "LANG=C"}, true},
    {"lc_all_wins", {"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, false},
    {"empty_lc_all_is_unset", {"LC_ALL=", "LANG=de_DE.UTF-8"}, true},
    {"latin1", {"LANG=de_DE.ISO-8859-1"}, false},
    {"none", {}, false},
};

INSTANTIATE_TEST_SUITE_P(Table, Locales, ::testing::ValuesIn(locales),
                         [](const auto& info) { return std::string(info.param.name); });

struct Depth {
    const char* term;
    bool eightColours;
};

void PrintTo(const Depth& d, std::ostream* os) {
    *os << d.term;
}

class Colours : public ::testing::TestWithParam<Depth> {};

TEST_P(Colours, ArePcColoursWithABrightWhiteForeground) {
    VtOptions o;
    o.env = {std::string("TERM=") + GetParam().term, "LANG=C.UTF-8"};
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening);
    EXPECT_EQ(notBrightWhite(run, GetParam().eightColours), 0);
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, expectedReport(false));
    run.send("\r");
    run.waitExit();
    expectScreen(run, notice);
    EXPECT_TRUE(run.penIsDefault());
}

const Depth depths[] = {
    {"xterm-256color", false}, // bce, 256 colours
    {"xterm", true},           // bce, 8 colours: bright as bold and the 16-colour code
    {"tmux-256color", false},  // no bce: the clear's colour is written out
    {"screen", true},          // no bce, 8 colours
    {"linux", true},           // the Linux console
};

INSTANTIATE_TEST_SUITE_P(Terminals, Colours, ::testing::ValuesIn(depths), [](const auto& info) {
    std::string n = info.param.term;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
});

TEST(Terminal, AMonochromeTerminalGetsNoColoursAndTheMonochromeMode) {
    VtOptions o;
    o.env = {"TERM=vt100", "LANG=C.UTF-8"};
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_EQ(run.text(), expectedText(opening));
    std::string none;
    for (int r = 0; r < 25; ++r) none += std::string(80, '.') + "\n";
    EXPECT_EQ(colours(run), none);
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_EQ(run.text(), expectedText(expectedReport(true))); // text mode 7
    EXPECT_EQ(colours(run), none);
    run.send("\r");
    run.waitExit();
    EXPECT_EQ(run.text(), expectedText(notice));
}

TEST(NotATerminal, PipedKeysAndOutputGiveEachScreenAsPlainText) {
    PipedRun run = runPiped(program, {}, {"TERM=xterm-256color", "LANG=C.UTF-8"}, "\r\r");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.output, threeScreens()); // opening, report (text mode 7), notice
}

TEST(NotATerminal, NoInputEndsEveryWaitAsEscape) {
    PipedRun run = runPiped(program, {}, {"LANG=C"}); // stdin /dev/null, no TERM
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.output, threeScreens());
}

TEST(NotATerminal, KeysFromAPipeDriveTheDrawnScreens) {
    VtOptions o;
    o.stdinBytes = "\x1bOP"; // F1 at the introduction; then the end of input is Escape
    VtSession run(program, o);
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice);
    EXPECT_EQ(count(run.output(), "Checking video adapter card"), 1);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

TEST(NotATerminal, NoInputOnATerminalDoesNotHang) {
    VtOptions o;
    o.stdinPath = "/dev/null";
    VtSession run(program, o);
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectScreen(run, notice);
    EXPECT_CURSOR(run, 19, 1);
}

TEST(NotATerminal, OutputToAFileWithKeysFromTheTerminal) {
    char path[] = "/tmp/adaptix-screens-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    VtOptions o;
    o.stdoutPath = path;
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_NE(run.stty(), run.sttyBefore()) << "keys still read raw";
    run.send("\r\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_EQ(run.output(), "") << "nothing drawn on the terminal";
    std::ifstream f(path);
    std::stringstream written;
    written << f.rdbuf();
    unlink(path);
    EXPECT_EQ(written.str(), threeScreens());
}

TEST(NotATerminal, ADumbTerminalGetsPlainText) {
    VtOptions o;
    o.env = {"TERM=dumb", "LANG=C.UTF-8"};
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string plain = threeScreens(), crlf;
    for (char c : plain)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c); // the tty's onlcr
    EXPECT_EQ(run.output(), crlf);
}

} // namespace
