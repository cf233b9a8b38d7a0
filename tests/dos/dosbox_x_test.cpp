// ADAPTIX.COM in DOSBox-X (the WebAssembly build, run by dosbox_x.js under
// Node), which emulates what DOSBox 0.74 cannot: MDA, Hercules Plus, MCGA,
// EGA with 64 KB, the CPUs before the 386 and a printer port whose output
// lands in a file. Every case runs on today's CPU and on the 8086, whose
// emulation runs a 386 operand-size prefix as the 8086 does (as a jump),
// and a few on the 286, which faults on one: stray 386 code shows either way.
// The 3270 PC and a printer that is off are made by resident helpers of
// our own (PC3270.COM, LPTSTAT.COM). As in dosbox_test.cpp, the screens
// must be the core's, cell for cell.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tests/dos/session.h"

namespace {

// GLFW key codes, as the emulator takes them.
const std::string glfwEnter = "257", glfwF11 = "300", glfwF12 = "301", glfwUp = "265",
                  glfwCtrlBreak = "341+284";

// One DOSBox-X session.
class DosBoxX : public DosPc {
  public:
    explicit DosBoxX(const std::string& machine) : DosPc(Emulator::dosboxX, machine) {}
};

// A test's case with the CPU it runs on: DOSBox-X's own choice, "8086" or
// "286".
template <class Case> using OnCpu = std::tuple<Case, const char*>;
constexpr const char* todaysCpu = "auto";

template <class Case> std::string caseName(const ::testing::TestParamInfo<OnCpu<Case>>& info) {
    std::string cpu = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + (cpu == todaysCpu ? "" : "_" + cpu);
}

std::string cpuName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param) == todaysCpu ? "cpu_of_today" : std::string("cpu_") + info.param;
}

class OnEveryMachine : public ::testing::TestWithParam<OnCpu<Machine>> {};

// The report, the notice and the exit; then PRINT with Escape.
TEST_P(OnEveryMachine, ReportNoticeExitAndPrintCancelled) {
    const Machine& m = std::get<0>(GetParam());
    DosBoxX box(m.machine);
    box.cpu = std::get<1>(GetParam());
    box.video = m.video;
    box.run(reportAndCancelledPrint(m));
    expectReportAndCancelledPrint(box, m);
}

constexpr const char* ega64k = "vmemsize=0\nvmemsizekb=64";
constexpr const char* ega128k = "vmemsize=0\nvmemsizekb=128";
constexpr const char* ega256k = "vmemsize=0\nvmemsizekb=256";
constexpr const char* cgaRow = "640x200 1 page           ";
constexpr const char* vgaRow = "640x480 16 color 1 page ";

const Machine machines[] = {
    Machine{"mda", "mda", nullptr, 7, -2, 0, 29, "Monochrome Display Adapter", nullptr, 0},
    Machine{"hercules", "hercules", nullptr, 7, 7, 0, 29, "Detected HERC MONO Adapter",
            "720x348 2 pages", 1},
    Machine{"hercules_plus", "hercules_plus", nullptr, 7, 7, 0, 29, "Detected HERC MONO Adapter",
            "720x348 2 pages", 1},
    Machine{"cga", "cga", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter", cgaRow, 5},
    Machine{"pcjr", "pcjr", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter", cgaRow, 5},
    Machine{"tandy", "tandy", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter", cgaRow, 5},
    Machine{"mcga", "mcga", nullptr, 3, 2, 5, 31, "Detected MCGA Adapter",
            "640x480 1 page           ", 6},
    Machine{"ega64k", "ega", nullptr, 3, 4, 0, 31, "Detected EGA64 Adapter",
            "640x200 16 color 1 page", 1, ega64k},
    Machine{"ega128k", "ega", nullptr, 3, 3, 1, 31, "Detected EGA  Adapter",
            "640x350 16 color 2 pages", 2, ega128k},
    Machine{"ega256k", "ega", nullptr, 3, 3, 1, 31, "Detected EGA  Adapter",
            "640x350 16 color 2 pages", 2, ega256k},
    Machine{"ega256k_mode7", "ega", "VMODE 7", 7, 5, 0, 29, "Detected EGA MONO Adapter",
            "640x350: if 64K on card - 1 page, if 256K on card - 4 pages", 1, ega256k},
    Machine{"vgaonly", "vgaonly", nullptr, 3, 9, 2, 32, "Detected VGA Adapter", vgaRow, 3},
    Machine{"svga_s3", "svga_s3", nullptr, 3, 9, 2, 32, "Detected VGA Adapter", vgaRow, 3},
    Machine{"svga_et4000", "svga_et4000", nullptr, 3, 9, 2, 32, "Detected VGA Adapter", vgaRow, 3},
    // The 3270 PC control program's installation check, answered.
    Machine{"pc3270", "cga", "PC3270 02", 3, 10, 0, 30, "Detected PC3270 Adapter", "720x350 1 page",
            1},
    // Its table with the monitor types that mean "no 3270 PC".
    Machine{"pc3270_workstation_program", "cga", "PC3270 07", 3, 1, 4, 31, "Detected CGA  Adapter",
            cgaRow, 5},
    Machine{"pc3270_not_loaded", "cga", "PC3270 FF", 3, 1, 4, 31, "Detected CGA  Adapter", cgaRow,
            5},
    // A 40-column mode is switched to its 80-column counterpart first.
    Machine{"cga_40_columns", "cga", "VMODE 1", 3, 1, 4, 31, "Detected CGA  Adapter", cgaRow, 5},
    Machine{"cga_40_columns_grey", "cga", "VMODE 0", 2, 1, 4, 31, "Detected CGA  Adapter", cgaRow,
            5}};

INSTANTIATE_TEST_SUITE_P(DosBoxXMachines, OnEveryMachine,
                         ::testing::Combine(::testing::ValuesIn(machines),
                                            ::testing::Values(todaysCpu, "8086")),
                         caseName<Machine>);

// The AT's adapters on its CPU: ega64k, ega256k_mode7, vgaonly and cga.
INSTANTIATE_TEST_SUITE_P(Cpu286, OnEveryMachine,
                         ::testing::Combine(::testing::Values(machines[7], machines[10],
                                                              machines[11], machines[3]),
                                            ::testing::Values("286")),
                         caseName<Machine>);

// The whole form reaches LPT1, byte for byte, one write per row, and the
// device is closed at the exit.
class FullPrint : public ::testing::TestWithParam<OnCpu<Machine>> {};

TEST_P(FullPrint, TheFormReachesLpt1ByteForByte) {
    const Machine& m = std::get<0>(GetParam());
    DosBoxX box(m.machine);
    box.cpu = std::get<1>(GetParam());
    box.video = m.video;
    box.run(std::vector<std::string>{"LPTINFO STATUS.BIN", "WATCH", keysCommand({enter})} +
            runAdaptix("print", 1));
    // LPT1 at 378h, on line and not busy: 90h.
    EXPECT_EQ(box.contents("STATUS.BIN"), std::string("\x78\x03\x90", 3));

    Expected printing = coreRun({"print"}, {enter}, m.driver, m.mode, m.textMode);
    expectShows(box.screen("KEY1.SCR"), printing.atKeyWait[0], "print prompt");
    expectShows(box.screen("END1.SCR"), printing.atEnd, "printing");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_EQ(box.contents("LPT1.TXT"), printing.printed);

    PrinterLog log = readPrinterLog(box.contents("PRINTED.BIN"));
    EXPECT_TRUE(log.wellFormed);
    EXPECT_TRUE(log.closed);
    ASSERT_EQ(log.writes.size(), 60u);
    std::string all;
    for (const std::string& w : log.writes) {
        EXPECT_EQ(w.substr(w.size() - 2), "\r\n");
        EXPECT_EQ(w.find("\r\n"), w.size() - 2) << "one row per write";
        all += w;
    }
    EXPECT_EQ(all, printing.printed);
    EXPECT_EQ(log.writes.back(), std::string(78, '=') + "\f\r\n");
}

const Machine printingMachines[] = {
    Machine{"svga_s3", "svga_s3", nullptr, 3, 9, 2, 0, "", nullptr, 0},
    Machine{"mda", "mda", nullptr, 7, -2, 0, 0, "", nullptr, 0},
    Machine{"mcga", "mcga", nullptr, 3, 2, 5, 0, "", nullptr, 0},
    Machine{"ega64k", "ega", nullptr, 3, 4, 0, 0, "", nullptr, 0, ega64k}};

INSTANTIATE_TEST_SUITE_P(Printers, FullPrint,
                         ::testing::Combine(::testing::ValuesIn(printingMachines),
                                            ::testing::Values(todaysCpu, "8086")),
                         caseName<Machine>);
INSTANTIATE_TEST_SUITE_P(Cpu286, FullPrint,
                         ::testing::Combine(::testing::Values(printingMachines[3]),
                                            ::testing::Values("286")),
                         caseName<Machine>);

// A printer that cannot take the form gives the red box, and nothing is
// sent: no port, a BIOS status that says so, or PRN that will not open.
struct NotReadyCase {
    const char* name;
    const char* parallel;
    const char* before; // a command before the run
    std::string lpt1;   // what LPTINFO.COM saw: port, status
};

std::ostream& operator<<(std::ostream& out, const NotReadyCase& c) {
    return out << c.name;
}

class NotReady : public ::testing::TestWithParam<OnCpu<NotReadyCase>> {};

TEST_P(NotReady, TheRedBoxAndNothingSent) {
    const NotReadyCase& c = std::get<0>(GetParam());
    DosBoxX box("svga_s3");
    box.cpu = std::get<1>(GetParam());
    box.parallel = c.parallel;
    box.run(
        std::vector<std::string>{c.before, "LPTINFO STATUS.BIN", "WATCH", keysCommand({enter})} +
        runAdaptix("PRINT", 1));
    EXPECT_EQ(box.contents("STATUS.BIN"), c.lpt1);

    Expected notReady = coreRun({"PRINT"}, {enter}, 9, 2, 3, false);
    auto end = box.screen("END1.SCR");
    expectShows(end, notReady.atEnd, "printer not ready");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_EQ(box.contents("PRINTED.BIN"), "") << "something was written to PRN";
    EXPECT_EQ(box.contents("LPT1.TXT"), "") << "something reached LPT1";
    ASSERT_TRUE(end);
    EXPECT_NE(rowText(*end, 14).find("Printer not ready.. please correct and rerun"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, NotReady,
    ::testing::Combine(
        ::testing::Values(
            // No LPT1: its port word at 40:08h is 0; the BIOS's status is 02h.
            NotReadyCase{"NoPort", "disabled", "REM", std::string("\x00\x00\x02", 3)},
            NotReadyCase{"TimeOut", "file", "LPTSTAT 91", std::string("\x78\x03\x91", 3)},
            NotReadyCase{"IoError", "file", "LPTSTAT 18", std::string("\x78\x03\x18", 3)},
            NotReadyCase{"NotSelected", "file", "LPTSTAT 80", std::string("\x78\x03\x80", 3)},
            NotReadyCase{"OutOfPaper", "file", "LPTSTAT B0", std::string("\x78\x03\xB0", 3)},
            NotReadyCase{"SwitchedOff", "file", "LPTSTAT C8", std::string("\x78\x03\xC8", 3)},
            // The port and its status are fine, but DOS will not open PRN.
            NotReadyCase{"PrnWillNotOpen", "file", "WATCH N", std::string("\x78\x03\x90", 3)}),
        ::testing::Values(todaysCpu, "8086")),
    caseName<NotReadyCase>);

// A busy printer that is on line takes the form when it is done.
class Busy : public ::testing::TestWithParam<const char*> {};

TEST_P(Busy, ButOnLinePrints) {
    DosBoxX box("svga_s3");
    box.cpu = GetParam();
    box.run(std::vector<std::string>{"LPTSTAT 10", keysCommand({enter})} + runAdaptix("PRINT", 1));
    Expected printing = coreRun({"PRINT"}, {enter}, 9, 2);
    expectShows(box.screen("END1.SCR"), printing.atEnd, "printing");
    EXPECT_EQ(box.contents("LPT1.TXT"), printing.printed);
}

INSTANTIATE_TEST_SUITE_P(Printers, Busy, ::testing::Values(todaysCpu, "8086"), cpuName);

// A screen of more than 25 rows (a VGA with the 8 x 8 font: 50): the rows
// below the picture are cleared with it, not left as they were.
class TallScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(TallScreen, RowsBelowThePictureAreCleared) {
    const Machine& vga = machines[11];
    ASSERT_STREQ(vga.name, "vgaonly");
    DosBoxX box(vga.machine);
    box.cpu = GetParam();
    std::vector<std::string> commands{"VMODE 3 12"};
    for (int i = 0; i < 50; ++i) commands.push_back("ECHO left from before");
    commands = commands +
               std::vector<std::string>{"SNAP BEFORE.SCR 19", "WATCH", keysCommand({enter, space})};
    commands = commands + runAdaptix("", 1);
    commands.push_back("SNAP BELOW.SCR 19"); // rows 26 to 50
    box.run(commands);

    Expected report = coreRun({}, {enter, space}, vga.driver, vga.mode, vga.textMode);
    expectShows(box.screen("KEY1.SCR"), report.atKeyWait[0], "introduction");
    expectShows(box.screen("KEY2.SCR"), report.atKeyWait[1], "report");
    expectShows(box.screen("END1.SCR"), report.atEnd, "notice");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    auto before = box.screen("BEFORE.SCR");
    auto below = box.screen("BELOW.SCR");
    ASSERT_TRUE(before && below);
    EXPECT_EQ(rowText(*before, 24), "left from before") << "no 50-row screen to start with";
    int wrong = 0;
    for (const Cell& c : below->cells)
        if (c.ch != ' ' || c.attr != report.atEnd.clearAttr) ++wrong;
    EXPECT_EQ(wrong, 0) << "cells of rows 26 to 50 not cleared as the notice's screen";
}

INSTANTIATE_TEST_SUITE_P(TextModes, TallScreen, ::testing::Values(todaysCpu, "8086"), cpuName);

// Ctrl-Break at the introduction with BREAK ON: a key, as Ctrl-C is there
// (the BIOS puts a keystroke of 0 into its buffer), never the end of the
// program with the introduction left on the screen.
class CtrlBreak : public ::testing::TestWithParam<const char*> {};

TEST_P(CtrlBreak, AtTheIntroductionIsAKey) {
    DosBoxX box("svga_s3");
    box.cpu = GetParam();
    box.keys = {glfwCtrlBreak, glfwEnter};
    box.run(std::vector<std::string>{"BREAK ON", "WATCH"} + runAdaptix("", 1));

    Expected run = coreRun({}, {0x0000, enter}, 9, 2);
    expectShows(box.screen("KEY1.SCR"), run.atKeyWait[0], "introduction");
    expectShows(box.screen("KEY2.SCR"), run.atKeyWait[1], "report");
    expectShows(box.screen("END1.SCR"), run.atEnd, "notice");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("KEY3.SCR")) << "more key reads than keys";
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlBreak, ::testing::Values(todaysCpu, "8086"), cpuName);

// Too little memory: one line and status 1 on either path, and the screen
// left alone. SQUEEZE leaves the next program 18h = 24 KB: enough for DOS
// to load the image (its size and some 0.5 KB), too little for the program.
class LittleMemory : public ::testing::TestWithParam<const char*> {};

TEST_P(LittleMemory, TooLittleIsOneLineAndStatus1) {
    DosBoxX box("vgaonly");
    box.cpu = GetParam();
    box.run({"SQUEEZE 18", "ADAPTIX > SAID1.TXT", "IF ERRORLEVEL 1 ECHO ended with 1 > STATUS1.TXT",
             "ADAPTIX PRINT > SAID2.TXT", "IF ERRORLEVEL 1 ECHO ended with 1 > STATUS2.TXT"});
    for (const char* said : {"SAID1.TXT", "SAID2.TXT"})
        EXPECT_EQ(box.contents(said), "Not enough memory to run this program.\r\n") << said;
    EXPECT_TRUE(box.has("STATUS1.TXT")) << "exit status not 1";
    EXPECT_TRUE(box.has("STATUS2.TXT")) << "exit status not 1 for PRINT";
}

// 20h = 32 KB free is enough for the whole program (DOS takes the copy of
// the environment it gives a program from that memory too): the report,
// the notice and PRINT, with the helper that watches it resident below.
TEST_P(LittleMemory, RunsIn32KB) {
    const Machine& vga = machines[11];
    ASSERT_STREQ(vga.name, "vgaonly");
    DosBoxX box(vga.machine);
    box.cpu = GetParam();
    box.run(std::vector<std::string>{"WATCH", "SQUEEZE 20", keysCommand({enter, space})} +
            runAdaptix("", 1) + std::vector<std::string>{keysCommand({escape})} +
            runAdaptix("PRINT", 2));
    expectReportAndCancelledPrint(box, vga);
}

INSTANTIATE_TEST_SUITE_P(Memory, LittleMemory, ::testing::Values(todaysCpu, "8086"), cpuName);

// Keys pressed on the emulated keyboard at each wait: F11, F12 and the
// grey cursor keys are one keystroke like any other.
struct KeysCase {
    const char* name;
    std::vector<std::string> pressed; // GLFW codes, one per key read
    std::vector<int> keys;            // the keystrokes the core gets
};

std::ostream& operator<<(std::ostream& out, const KeysCase& c) {
    return out << c.name;
}

class EnhancedKeyboard : public ::testing::TestWithParam<OnCpu<KeysCase>> {};

TEST_P(EnhancedKeyboard, EachKeyIsOneKeystroke) {
    const KeysCase& c = std::get<0>(GetParam());
    DosBoxX box("svga_s3");
    box.cpu = std::get<1>(GetParam());
    box.keys = c.pressed;
    box.run(std::vector<std::string>{"WATCH"} + runAdaptix("", 1));

    Expected run = coreRun({}, c.keys, 9, 2);
    expectShows(box.screen("KEY1.SCR"), run.atKeyWait[0], "introduction");
    expectShows(box.screen("KEY2.SCR"), run.atKeyWait[1], "report");
    expectShows(box.screen("END1.SCR"), run.atEnd, "notice");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("KEY3.SCR")) << "more key reads than keys";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EnhancedKeyboard,
    ::testing::Combine(
        ::testing::Values(KeysCase{"F11ThenF12", {glfwF11, glfwF12}, {f11, f12}},
                          KeysCase{"GreyCursorUpThenEnter", {glfwUp, glfwEnter}, {up, enter}}),
        ::testing::Values(todaysCpu, "8086")),
    caseName<KeysCase>);

// Snow on an IBM CGA: a CPU access to its text memory while it displays
// shows, for a scan line, the byte on the bus in place of what is there.
// DOSBox-X draws it with cgasnow=true. Each frame it renders while the
// program draws must show at every cell what one of the settled screens
// at the key reads shows there (a screen half drawn is made of the old
// and the new one); a cell that none of them has is snow.
struct SnowRun {
    int frames = 0, settledScreens = 0, snowyCells = 0, snowyFrames = 0;
};

SnowRun snowIn(const DosPc& box) {
    std::string cells = box.contents("CELLS.BIN"), keys = box.contents("CELLS.BIN.KEYS");
    constexpr size_t frameBytes = 2000 * 4;
    SnowRun run;
    run.frames = static_cast<int>(cells.size() / frameBytes);
    std::vector<uint32_t> settled(keys.size() / 4);
    std::memcpy(settled.data(), keys.data(), settled.size() * 4);
    auto cell = [&](uint32_t frame, int i) {
        uint32_t h;
        std::memcpy(&h, cells.data() + frame * frameBytes + i * 4, 4);
        return h;
    };
    if (settled.empty() || settled.back() >= static_cast<uint32_t>(run.frames)) return run;
    std::vector<std::set<uint32_t>> seen(2000);
    std::set<std::vector<uint32_t>> screens;
    for (size_t k = 0; k + 1 < settled.size(); k += 2)
        for (uint32_t f = settled[k]; f <= settled[k + 1]; ++f) {
            std::vector<uint32_t> screen(2000);
            for (int i = 0; i < 2000; ++i) seen[i].insert(screen[i] = cell(f, i));
            screens.insert(screen);
        }
    run.settledScreens = static_cast<int>(screens.size());
    for (uint32_t f = settled.front(); f <= settled.back(); ++f) {
        int snowy = 0;
        for (int i = 0; i < 2000; ++i) snowy += !seen[i].count(cell(f, i));
        run.snowyCells += snowy;
        run.snowyFrames += snowy > 0;
    }
    return run;
}

const std::string glfwSpace = "32";

// SNOWY.COM writes the screen again and again, as it stands, without
// waiting: snow with cgasnow=true, none without; so the check below sees
// snow where there is.
class SnowControl : public ::testing::TestWithParam<bool> {};

TEST_P(SnowControl, WritesOutsideRetraceSnowOnlyWhereEmulated) {
    DosBoxX box("cga");
    box.cpu = "8086";
    box.cycles = "240";
    box.video = GetParam() ? "cgasnow=true" : "cgasnow=false";
    box.cells = true;
    box.keys = {glfwEnter, glfwEnter};
    box.run({"WATCH", "WAITKEY", "SNOWY", "WAITKEY"});
    SnowRun run = snowIn(box);
    // The DOS screen, before SNOWY and after it alike.
    ASSERT_EQ(run.settledScreens, 1) << run.frames << " frames";
    if (GetParam()) {
        EXPECT_GT(run.snowyFrames, 5);
        EXPECT_GT(run.snowyCells, 500);
    } else {
        EXPECT_EQ(run.snowyCells, 0) << "in " << run.snowyFrames << " frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Cga, SnowControl, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "snow_emulated" : "no_snow");
                         });

// ADAPTIX on a CGA with snow: the introduction, the report, the notice,
// the prompt of PRINT and the printing, at the speed of an XT and at full
// speed, without a flake.
class CgaSnow : public ::testing::TestWithParam<const char*> {};

TEST_P(CgaSnow, NoFrameOfAnyScreenShowsSnow) {
    DosBoxX box("cga");
    box.cpu = "8086";
    box.cycles = GetParam();
    box.video = "cgasnow=true";
    box.cells = true;
    box.keys = {glfwEnter, glfwEnter, glfwSpace, glfwEnter, glfwEnter, glfwEnter};
    box.run({"WATCH", "WAITKEY", "ADAPTIX", "WAITKEY", "ADAPTIX PRINT", "WAITKEY"});
    SnowRun run = snowIn(box);
    // The DOS screen, the introduction, the report, the notice, the
    // prompt and the end of the printing.
    EXPECT_EQ(run.settledScreens, 6) << run.frames << " frames";
    EXPECT_EQ(run.snowyCells, 0) << "in " << run.snowyFrames << " of " << run.frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Cga, CgaSnow, ::testing::Values("240", "max"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("cycles_") + info.param;
                         });

} // namespace
