// The real program in a pseudo-terminal behind libvterm, a real terminal
// emulator: what the user sees cell by cell, the keys as terminals send
// them, and the terminal left as it was on every way out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/private_mount.h"
#include "tests/terminal/vt_harness.h"
#include "tests/unit/order_screens.h"
#include "tests/unit/report_screens.h"

namespace {

const std::string program = ADAPTIX_PATH;

// The screens the unit tests hold the core to, by the names used here.
const Golden& opening = openingScreen;
const Golden& reportVga = vgaMode2;
const Golden& reportNoInformation = unknownAdapter;
const Golden& reportNone = noGraphicsColour;
const Golden& reportMonochrome = noGraphicsMonochrome;
const Golden& notice = noticeScreen;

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
        std::string line = r < 25 ? g.colours[r] : std::string(80, 'B');
        line.resize(cols, 'B'); // the clear filled the whole window
        out += line + "\n";
    }
    return out;
}

std::string colours(const VtSession& run, int rows = 25, int cols = 80) {
    return backgroundLetters(run, rows, cols);
}

void expectScreen(const VtSession& run, const Golden& g, int rows = 25, int cols = 80) {
    EXPECT_EQ(run.text(), expectedText(g, rows, cols));
    EXPECT_EQ(colours(run, rows, cols), expectedColours(g, rows, cols));
}

// Cells whose foreground is not the PC's bright white: palette colour 15,
// and bold too where the terminal has only eight colours.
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

// The rows the emulator shows, joined, each run of blanks one space: a
// note wrapped over rows reads whole.
std::string joinedRows(const VtSession& run, int rows) {
    std::string all;
    for (int r = 1; r <= rows; ++r)
        for (char c : run.row(r) + " ")
            if (c != ' ' || (!all.empty() && all.back() != ' ')) all += c;
    return all;
}

// The cursor stands on a blank cell, never on text.
#define EXPECT_CURSOR_ON_BLANK(run)                                                                \
    EXPECT_EQ((run).ch((run).cursorRow(), (run).cursorCol()), static_cast<uint32_t>(' '))          \
        << "cursor at " << (run).cursorRow() << "," << (run).cursorCol()

// A window smaller than the screens (fewer than 79 columns or 23 rows)
// gets a word on how large it must be, in the screen's own colours and
// within its size, instead of a clipped picture. Keys keep their meaning
// meanwhile, and the screen they have led to appears whole once the window
// is large enough.
TEST(Terminal, AWindowTooSmallSaysSoAndTheScreenComesWhenItIsLarge) {
    struct Size {
        int rows, cols;
        const char* note; // a shorter wording, where the whole one does not fit
    } sizes[] = {
        {20, 60, nullptr},
        {22, 80, nullptr},
        {25, 78, nullptr},
        {10, 20, nullptr}, // the note wrapped over rows
        {1, 40, "needs 79 × 23, window 40 × 1"},
        {2, 12, "12 × 2"}, // room for the window's size alone
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
        VtOptions small;
        small.rows = size.rows;
        small.cols = size.cols;
        VtSession run(program, small);
        ASSERT_TRUE(run.waitForKeyWait());
        std::string note = size.note ? size.note
                                     : "ADAPTIX needs 79 × 23 — this window is " +
                                           std::to_string(size.cols) + " × " +
                                           std::to_string(size.rows) + ": enlarge it";
        EXPECT_EQ(joinedRows(run, size.rows), note + " ") << run.text();
        EXPECT_EQ(run.text().find("Checking"), std::string::npos);
        std::string blue;
        for (int r = 0; r < size.rows; ++r) blue += std::string(size.cols, 'B') + "\n";
        EXPECT_EQ(colours(run, size.rows, size.cols), blue) << "the opening screen's blue";
        EXPECT_CURSOR_ON_BLANK(run);
        EXPECT_EQ(run.scrolledLines(), 0);
        // A key still answers the wait: the report comes next, and shows
        // once the window is large enough.
        run.send("\r");
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_EQ(run.text().find("Detected"), std::string::npos);
        run.resize(25, 80);
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, expectedReport(false));
        // Smaller again: the note again; and Ctrl-C still ends the program.
        run.resize(size.rows, size.cols);
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_NE(joinedRows(run, size.rows).find(size.note ? size.note : "ADAPTIX needs"),
                  std::string::npos);
        run.send("\x03");
        int status = run.waitExit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
}

// A window just large enough for what the screens use (rows 1 to 23,
// columns 1 to 79) shows every screen whole, scrolls nothing, and its
// cursor never stands on text.
TEST(Terminal, AWindowOf79By23Or80By24ShowsEveryScreenWhole) {
    for (auto [rows, cols] : {std::pair{23, 79}, std::pair{24, 80}}) {
        SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
        VtOptions o;
        o.rows = rows;
        o.cols = cols;
        VtSession run(program, o);
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, opening, rows, cols);
        EXPECT_CURSOR_ON_BLANK(run);
        run.send("\r");
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, expectedReport(false), rows, cols);
        EXPECT_CURSOR_ON_BLANK(run);
        run.send("\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(run.scrolledLines(), 0);
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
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

// A private terminfo directory for one test, removed after it; entries are
// compiled into it by tic from their source.
class Descriptions : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char d[] = "/tmp/adaptix-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
    // Compiles `source` (its first name is the entry's) and returns the path
    // of the compiled entry.
    std::string compile(const std::string& source) {
        std::string src = dir + "/source";
        std::ofstream(src) << source;
        std::string cmd = "tic -x -o '" + dir + "' '" + src + "' 2>/dev/null";
        EXPECT_EQ(system(cmd.c_str()), 0) << source;
        std::string name = source.substr(0, source.find_first_of("|,"));
        std::string path = dir + "/" + name.substr(0, 1) + "/" + name;
        EXPECT_EQ(access(path.c_str(), R_OK), 0) << "tic made no " << path;
        return path;
    }
    VtOptions with(const std::string& term) {
        VtOptions o;
        o.env = {"TERM=" + term, "LANG=C.UTF-8", "TERMINFO=" + dir, "HOME=" + dir};
        return o;
    }
};

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A whole run (two keys) ends normally and hands the terminal back as it
// found it.
void expectWholeRun(VtSession& run, const std::string& what) {
    ASSERT_TRUE(run.waitForKeyWait()) << what;
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait()) << what;
    run.send("\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
    EXPECT_EQ(run.stty(), run.sttyBefore()) << what;
}

TEST_F(Descriptions, LongLegalStringsStillDrawOrGiveThePlainText) {
    // Together well past the 2 KB the strings once had.
    compile("longsgr|sgr0 and cup of 1,200 bytes each, use=xterm-256color, sgr0=" +
            repeated("\\E[m", 400) + ", cup=" + repeated("\\E[H", 400) + "\\E[%i%p1%d;%p2%dH,");
    compile("longcup|a cup of 12,000 bytes, use=xterm-256color, cup=" + repeated("\\E[H", 4000) +
            "\\E[%i%p1%d;%p2%dH,");
    {
        VtSession run(program, with("longsgr"));
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, opening);
        expectWholeRun(run, "longsgr");
        expectScreen(run, notice);
    }
    {
        // too long for a cursor address: no description to draw with
        VtSession run(program, with("longcup"));
        expectWholeRun(run, "longcup");
        EXPECT_EQ(run.output().find("\x1b["), std::string::npos) << "plain text";
    }
}

TEST_F(Descriptions, StringsTheFormatterRefusesCountAsAbsent) {
    struct {
        const char* source;
        bool drawn, coloured;
    } cases[] = {
        // a string parameter, %l, a third parameter: refused
        {"scup|cup taking a string, use=xterm-256color, cup=\\E[%p1%s;%p2%dH,", false, false},
        {"lcup|cup taking a length, use=xterm-256color, cup=\\E[%p1%l%d;%p2%dH,", false, false},
        {"p3af|setaf with a third parameter, use=xterm-256color, setaf=\\E[3%p3%dm,", true, false},
        {"p9ab|setab with a ninth, use=xterm-256color, setab=\\E[4%p9%dm,", true, false},
        // a division by zero is 0, as in ncurses: no trap
        {"div0|setaf dividing by 0, use=xterm-256color, setaf=\\E[3%p1%{0}%/%p1%+%dm,", true, true},
    };
    for (auto c : cases) {
        compile(c.source);
        std::string name = std::string(c.source).substr(0, 4);
        VtSession run(program, with(name));
        ASSERT_TRUE(run.waitForKeyWait()) << name;
        if (c.drawn) {
            EXPECT_EQ(run.text(), expectedText(opening)) << name;
        }
        EXPECT_EQ(run.bg(7, 12) == 4, c.coloured) << name;
        expectWholeRun(run, name);
    }
}

TEST_F(Descriptions, DamagedEntriesGiveThePlainTextOrTheSystemsEntry) {
    // xterm's own entry, damaged; the program still ends normally, with
    // the terminal handed back, whatever it can make of it.
    std::ifstream f("/lib/terminfo/x/xterm-256color", std::ios::binary);
    std::string whole{std::istreambuf_iterator<char>(f), {}};
    ASSERT_GT(whole.size(), 1000u);
    auto set16 = [](std::string s, size_t at, int v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
        return s;
    };
    struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut", whole.substr(0, whole.size() / 2)},
        {"huge-counts", set16(set16(whole, 6, 0x7FFF), 8, 0x7FFF)},
        {"negative-table", set16(whole, 10, 0xFFF0)},
        {"names-past-the-end", set16(whole, 2, 0x7FFF)},
        {"extended-past-the-end", whole.substr(0, whole.size() - 10)},
        {"no-nul-at-the-end", whole.substr(0, whole.size() - 1) + "x"},
        {"garbage", std::string(3000, '\xFF')},
        {"empty", ""},
    };
    mkdir((dir + "/x").c_str(), 0755);
    for (const auto& d : damaged) {
        std::string name = std::string("x") + d.name;
        std::ofstream(dir + "/x/" + name, std::ios::binary) << d.bytes;
        VtSession run(program, with(name));
        expectWholeRun(run, d.name);
    }
    // A FIFO in the place of xterm-256color: passed over for the system's.
    ASSERT_EQ(mkfifo((dir + "/x/xterm-256color").c_str(), 0644), 0);
    VtSession run(program, with("xterm-256color"));
    ASSERT_TRUE(run.waitForKeyWait(3000)) << "hangs opening the FIFO";
    expectScreen(run, opening);
    expectWholeRun(run, "fifo");
}

TEST(Terminal, AHugeWindowWithoutBceCostsNoMoreThanItsBound) {
    // What the window claims, against what the emulator shows (80 x 25):
    // the blanks of at most 256 x 512 cells, not of millions.
    for (int size : {1000, 65535}) {
        VtOptions o;
        o.env = {"TERM=screen", "LANG=C.UTF-8"};
        o.claimRows = o.claimCols = size;
        VtSession run(program, o);
        ASSERT_TRUE(run.waitForKeyWait()) << size;
        EXPECT_LT(run.output().size(), 256u * 512u + 256u * 16u + 4000u) << size;
        expectScreen(run, opening);
        run.send("\r\r");
        run.waitExit();
    }
}

// The program's output as a terminal without background-colour erase
// shows it: each clear (GNU screen's, "\e[H\e[J") fills with the
// terminal's own background, not the colour in force.
std::string withoutBce(const std::string& bytes) {
    const std::string clear = "\x1b[H\x1b[J";
    std::string out, background; // the last background set, put back after the clear
    for (size_t i = 0; i < bytes.size();) {
        if (bytes.compare(i, clear.size(), clear) == 0) {
            out += "\x1b[49m" + clear + background;
            i += clear.size();
            continue;
        }
        if (bytes.compare(i, 3, "\x1b[4") == 0 && i + 4 < bytes.size() && bytes[i + 4] == 'm')
            background = bytes.substr(i, 5);
        out += bytes[i++];
    }
    return out;
}

// A window larger than the screens on a terminal without bce: the whole
// window takes the screen's blue, as on terminals that have it, in libvterm
// fed what such a terminal would do with the program's output.
TEST(Terminal, ALargeWindowWithoutBceIsTheScreensColourAllOver) {
    VtOptions o;
    o.env = {"TERM=screen", "LANG=C.UTF-8"};
    o.rows = 40;
    o.cols = 120;
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    char file[] = "/tmp/adaptix-nobce-XXXXXX";
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    std::string shown = withoutBce(run.output());
    ASSERT_EQ(write(fd, shown.data(), shown.size()), static_cast<ssize_t>(shown.size()));
    close(fd);
    VtOptions replay;
    replay.args = {file};
    replay.rows = 40;
    replay.cols = 120;
    VtSession noBce("/bin/cat", replay);
    noBce.waitExit();
    unlink(file);
    EXPECT_EQ(noBce.text(), expectedText(opening, 40, 120));
    EXPECT_EQ(colours(noBce, 40, 120), expectedColours(opening, 40, 120));
}

TEST(Terminal, AKeySequenceWithAHugeNumberIsNoKey) {
    // 4294967301 is 5 past 2^32: as an int it would read as PgUp's 5.
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\x1b[4294967301~\x1b[99999999999999999999~");
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, opening);
    run.send("\r");
    ASSERT_TRUE(run.waitForKeyWait());
    EXPECT_NE(run.text(), expectedText(opening)) << "the next key is taken";
}

// Through xterm.js's headless terminal, whose character sets start as
// xterm's, tmux's and GNU screen's do (G1 is ASCII until a program points
// it at the line-drawing set): for each terminal and locale, the opening
// and the closing screen as xterm would show them. All cases are run
// first and then read by one node process.
struct XtermCase {
    const char* term;
    bool utf8;
    int colours; // 0 none, 8 (bright white as bold and the 16-colour code), 256
};

struct XtermScreen {
    std::vector<std::string> text, fg, bg;
};

// node tests/terminal/xterm_screen.js over `files`: each one's screen.
std::vector<XtermScreen> throughXterm(const std::vector<std::string>& files) {
    std::string cmd =
        std::string("node '") + ADAPTIX_SOURCE_DIR + "/tests/terminal/xterm_screen.js' 25 80";
    for (const std::string& f : files) cmd += " '" + f + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<XtermScreen> screens;
    if (!p) return screens;
    std::vector<std::string> lines;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    pclose(p);
    for (size_t i = 0; i + 75 < lines.size(); i += 76) {
        XtermScreen s;
        s.text.assign(lines.begin() + i + 1, lines.begin() + i + 26);
        s.fg.assign(lines.begin() + i + 26, lines.begin() + i + 51);
        s.bg.assign(lines.begin() + i + 51, lines.begin() + i + 76);
        screens.push_back(s);
    }
    return screens;
}

std::string textOf(const XtermScreen& s) {
    std::string out;
    for (std::string line : s.text) {
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

// The golden's backgrounds as xterm.js reports them (ANSI palette digits).
std::string backgroundsOf(const Golden& g) {
    std::string out;
    for (char c : expectedColours(g))
        out += c == 'B' ? '4' : c == 'G' ? '2' : c == 'C' ? '6' : c == 'R' ? '1' : c;
    return out;
}

TEST(Xterm, FramesAreLineDrawingAndTextBrightWhiteInEveryTerminalAndLocale) {
    const XtermCase terminals[] = {
        {"screen", false, 8},          {"screen-256color", false, 256},
        {"tmux-256color", false, 256}, {"vt100", false, 0},
        {"xterm", false, 8},           {"xterm-256color", false, 256},
    };
    char tmp[] = "/tmp/adaptix-xterm-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    std::vector<XtermCase> cases;
    std::vector<std::string> files;
    for (XtermCase t : terminals)
        for (bool utf8 : {false, true}) {
            t.utf8 = utf8;
            VtOptions o;
            o.env = {std::string("TERM=") + t.term, utf8 ? "LANG=C.UTF-8" : "LANG=C"};
            o.utf8 = utf8;
            VtSession run(program, o);
            ASSERT_TRUE(run.waitForKeyWait()) << t.term;
            // libvterm, whose G1 the harness starts as ASCII too, agrees
            EXPECT_EQ(run.text(), expectedText(opening)) << t.term << " " << utf8;
            std::string name = std::string(tmp) + "/" + t.term + (utf8 ? "-utf8" : "-c");
            std::ofstream(name + "-opening", std::ios::binary) << run.output();
            run.send("\r");
            ASSERT_TRUE(run.waitForKeyWait());
            run.send("\r");
            run.waitExit();
            std::ofstream(name + "-notice", std::ios::binary) << run.output();
            files.push_back(name + "-opening");
            files.push_back(name + "-notice");
            cases.push_back(t);
        }
    std::vector<XtermScreen> screens = throughXterm(files);
    ASSERT_EQ(screens.size(), files.size()) << "node and npm ci's @xterm/headless needed";
    for (size_t i = 0; i < files.size(); ++i) {
        const XtermCase& t = cases[i / 2];
        const Golden& g = i % 2 ? notice : opening;
        std::string what = files[i].substr(files[i].rfind('/') + 1);
        EXPECT_EQ(textOf(screens[i]), expectedText(g)) << what;
        std::string bgs;
        for (const std::string& row : screens[i].bg) bgs += row + "\n";
        // Every character shown, frames and text alike, in bright white.
        int notBright = 0;
        for (int r = 0; r < 25; ++r) {
            const std::string& row = screens[i].text[r];
            int col = 0;
            for (size_t k = 0; k < row.size() && col < 80; ++col) {
                unsigned char b = row[k];
                k += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                if (b == ' ') continue;
                char fg = screens[i].fg[r][col];
                notBright += t.colours == 0   ? fg != '-'
                             : t.colours == 8 ? fg != 'F' // bold, and the 16-colour code
                                              : fg != 'f';
            }
        }
        EXPECT_EQ(notBright, 0) << what;
        if (t.colours) {
            EXPECT_EQ(bgs, backgroundsOf(g)) << what;
        }
    }
    ASSERT_EQ(system((std::string("rm -rf '") + tmp + "'").c_str()), 0);
}

// The program in a mount namespace of its own whose terminfo directories
// are empty: a host without the terminal's description, as the far end of
// an ssh link often is. `term` null: TERM unset.
VtSession withoutDescriptions(const char* term, const char* lang, int rows = 25) {
    VtOptions o;
    o.env = {std::string("LANG=") + lang};
    if (term) o.env.push_back(std::string("TERM=") + term);
    o.utf8 = std::string(lang) != "C";
    o.rows = rows;
    o.args = {"-m", "/bin/sh", "-c",
              "for d in /etc/terminfo /lib/terminfo /usr/share/terminfo; do "
              "[ -d $d ] && mount -t tmpfs none $d; done; exec " +
                  program};
    return VtSession("/usr/bin/unshare", o);
}

// The program's session terminal, with /dev/tty bound over by something
// else in a mount namespace of its own: /dev/null, or a file. The screen
// still goes to the terminal, and nothing into the file.
TEST(Terminal, TheScreenReachesTheTerminalWhatDevTtyIs) {
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    char tmp[] = "/tmp/adaptix-devtty-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    const std::string file = std::string(tmp) + "/tty";
    std::ofstream(file).close();
    for (const std::string& over : {std::string("/dev/null"), file}) {
        SCOPED_TRACE(over);
        VtOptions o;
        o.args = {"-m", "/bin/sh", "-c", "mount --bind " + over + " /dev/tty && exec " + program};
        VtSession run("/usr/bin/unshare", o);
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, opening);
        run.send("\r\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expectScreen(run, notice);
        EXPECT_EQ(run.stty(), run.sttyBefore());
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0) << "the screen went into the file";
    }
    ASSERT_EQ(system((std::string("rm -rf ") + tmp).c_str()), 0);
}

// Standard output the master side of another pty (keys from the
// terminal): the screens go there, where that pty's other side reads
// them, and not into a new pty that nobody reads.
TEST(Terminal, AScreenOnAPtysMasterSideGoesThere) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int other = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(other, 0);
    termios raw;
    ASSERT_EQ(tcgetattr(other, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(other, TCSANOW, &raw), 0);
    VtOptions o;
    o.stdoutFd = master;
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    std::string seen;
    char buf[4096];
    for (ssize_t n; (n = read(other, buf, sizeof buf)) > 0;) seen.append(buf, n);
    EXPECT_NE(seen.find("Video Adapter Identifier"), std::string::npos)
        << seen.size() << " bytes came";
    run.send("\r\r");
    int status = run.waitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.stty(), run.sttyBefore());
    close(other);
    close(master);
}

// The families whose descriptions are often missing get the built-in set
// their name calls for: every screen drawn in place, in colour, frames as
// lines (Unicode, or the terminal's line-drawing set outside UTF-8), in
// libvterm and in xterm.js alike.
TEST(MissingDescription, KnownFamiliesAreDrawnInColourWithLines) {
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    const std::pair<const char*, const char*> terminals[] = {
        {"xterm-kitty", "C.UTF-8"},
        {"xterm-kitty", "C"},
        {"alacritty", "C"},
        {"foot", "C.UTF-8"},
        {"screen", "C"},
        {"tmux-256color", "C"},
        {"linux", "C"},
        {"mlterm", "C.UTF-8"},
        {"konsole", "C"},
        {"rxvt-unicode", "C"},
    };
    char tmp[] = "/tmp/adaptix-fallback-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    std::vector<std::string> files;
    for (auto [term, lang] : terminals) {
        SCOPED_TRACE(std::string(term) + " " + lang);
        VtSession run = withoutDescriptions(term, lang);
        ASSERT_TRUE(run.waitForKeyWait());
        expectScreen(run, opening);
        EXPECT_EQ(run.scrolledLines(), 0);
        files.push_back(std::string(tmp) + "/" + term + "-" + lang);
        std::ofstream(files.back(), std::ios::binary) << run.output();
        run.send("\r\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expectScreen(run, notice);
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
    std::vector<XtermScreen> screens = throughXterm(files);
    ASSERT_EQ(screens.size(), files.size()) << "node and npm ci's @xterm/headless needed";
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(textOf(screens[i]), expectedText(opening)) << files[i];
        std::string bgs;
        for (const std::string& row : screens[i].bg) bgs += row + "\n";
        EXPECT_EQ(bgs, backgroundsOf(opening)) << files[i];
    }
    ASSERT_EQ(system((std::string("rm -rf ") + tmp).c_str()), 0);
}

// TERM unset, dumb, or a name with no built-in set: plain text, as many
// rows as the window has with no line end after the last, so a screen
// fills the window without pushing itself up, and the next one starts on
// a line of its own; in libvterm and in xterm.js alike.
TEST(MissingDescription, OthersGetPlainTextThatFillsTheWindowWithoutScrolling) {
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    const char* const terms[] = {nullptr, "dumb", "adaptix-nonesuch"};
    char tmp[] = "/tmp/adaptix-plain-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    std::vector<std::string> files;
    for (const char* term : terms)
        for (int rows : {25, 24}) {
            std::string what = std::string(term ? term : "(unset)") + " " + std::to_string(rows);
            SCOPED_TRACE(what);
            VtSession run = withoutDescriptions(term, "C.UTF-8", rows);
            ASSERT_TRUE(run.waitForKeyWait());
            EXPECT_EQ(run.text(), expectedText(opening, rows));
            EXPECT_EQ(run.scrolledLines(), 0);
            std::string plain;
            for (int r = 0; r < rows; ++r) plain += std::string(80, '.') + "\n";
            EXPECT_EQ(colours(run, rows), plain) << "no colours";
            if (rows == 25) {
                files.push_back(std::string(tmp) + "/" + (term ? term : "unset"));
                std::ofstream(files.back(), std::ios::binary) << run.output();
            }
            run.send("\r");
            ASSERT_TRUE(run.waitForKeyWait());
            EXPECT_EQ(run.text(), expectedText(expectedReport(true), rows));
            run.send("\r");
            int status = run.waitExit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(run.stty(), run.sttyBefore());
        }
    std::vector<XtermScreen> screens = throughXterm(files);
    ASSERT_EQ(screens.size(), files.size()) << "node and npm ci's @xterm/headless needed";
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(textOf(screens[i]), expectedText(opening)) << files[i];
    ASSERT_EQ(system((std::string("rm -rf ") + tmp).c_str()), 0);
}

// Plain text in a window too small for the screens: the word on how
// large it must be, filling the window without scrolling, in place of
// lines that would wrap; once the window is large enough, the screen the
// user answers is written again, whole.
TEST(MissingDescription, PlainTextInAWindowTooSmallSaysHowLargeItMustBe) {
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    struct Size {
        int rows, cols;
        const char* note;
    } sizes[] = {
        {20, 60, "ADAPTIX needs 79 × 23 — this window is 60 × 20: enlarge it"},
        {25, 78, "ADAPTIX needs 79 × 23 — this window is 78 × 25: enlarge it"},
        {1, 40, "needs 79 × 23, window 40 × 1"},
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cols) + " x " + std::to_string(size.rows));
        VtOptions o;
        o.env = {"LANG=C.UTF-8", "TERM=dumb"};
        o.rows = size.rows;
        o.cols = size.cols;
        o.args = {"-m", "/bin/sh", "-c",
                  "for d in /etc/terminfo /lib/terminfo /usr/share/terminfo; do "
                  "[ -d $d ] && mount -t tmpfs none $d; done; exec " +
                      program};
        VtSession run("/usr/bin/unshare", o);
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_EQ(joinedRows(run, size.rows), std::string(size.note) + " ") << run.text();
        EXPECT_EQ(run.scrolledLines(), 0);
        run.resize(25, 80);
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_EQ(run.text(), expectedText(opening));
        run.send("\r\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
}

} // namespace
