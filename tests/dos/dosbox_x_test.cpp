// ADAPTIX.COM in DOSBox-X (the WebAssembly build, run by dosbox_x.js under
// Node), which emulates what DOSBox 0.74 cannot: MDA, Hercules Plus, MCGA,
// EGA with 64 KB, a 286 and a printer port whose output lands in a file.
// The 3270 PC and a printer that is off are made by resident helpers of
// our own (PC3270.COM, LPTSTAT.COM). As in dosbox_test.cpp, the screens
// must be the core's, cell for cell.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dos/session.h"
#include "tests/safety_limit.h"

namespace {

constexpr int glfwEnter = 257, glfwF11 = 300, glfwF12 = 301, glfwUp = 265;

class DosBoxX : public Session {
  public:
    explicit DosBoxX(const std::string& machine) : machine_(machine) {}

    // How the emulated PC is set up, beyond its machine type.
    std::string video;             // lines of the [video] section
    std::string cpu = "auto";      // cputype
    std::string parallel = "file"; // "file": LPT1 goes to LPT1.TXT; "disabled": no port
    std::vector<int> keys;         // key presses at the key reads (GLFW codes)

    // The commands of the autoexec, after the mount.
    void run(const std::vector<std::string>& commands) {
        std::ofstream conf(dir() / "dosbox.conf");
        conf << "[dosbox]\nmachine=" << machine_ << "\n"
             << "[video]\n"
             << video << "\n"
             << "[cpu]\ncputype=" << cpu << "\ncycles=max\n"
             << "[mixer]\nnosound=true\n"
             // The Disney sound source would sit on LPT1.
             << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
             << "[sblaster]\nsbtype=none\n"
             << "[midi]\nmpu401=none\nmididevice=none\n"
             << "[parallel]\nparallel1=" << (parallel == "file" ? "file file:LPT1.TXT" : parallel)
             << "\n"
             // The shell's CLS is left out: it crashes this build now and then.
             << "[autoexec]\n@echo off\nmount c .\nc:\n";
        for (const std::string& c : commands) conf << c << "\n";
        conf << "exit\n";
        conf.close();

        // A run takes 2 to 3 s of processor time; the driver's limit counts
        // that, and `timeout` is the last resort should the driver hang.
        std::string command = "cd " + dir().string() + " && timeout " +
                              std::to_string(safetyLimitMs(180000) / 1000) +
                              " " NODE " " DOSBOX_X_DRIVER " dosbox.conf . --timeout 30";
        if (!keys.empty()) {
            command += " --keys ";
            for (size_t i = 0; i < keys.size(); ++i)
                command += std::to_string(keys[i]) + (i + 1 < keys.size() ? "," : "");
        }
        command += " *.COM >> dosbox-x.log 2>&1";
        // The emulator crashes of its own accord now and then (about one
        // session in a hundred, more often with cputype=286) and the driver
        // says so (status 4): the run starts over, at most twice, from the
        // same files, which a crashed run leaves as they were.
        int rc = 0;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            rc = std::system(command.c_str());
            if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 4) break;
            std::cerr << "DOSBox-X crashed (attempt " << attempt << "); see "
                      << (dir() / "dosbox-x.log") << "\n";
        }
        if (rc != 0) {
            std::ifstream log(dir() / "dosbox-x.log");
            std::string said((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
            if (said.size() > 2000) said = "..." + said.substr(said.size() - 2000);
            FAIL() << "DOSBox-X failed or timed out (" << (dir() / "dosbox-x.log") << "):\n"
                   << said;
        }
        EXPECT_FALSE(has("NOCTOR.SCR")) << "FILL.COM's static constructor did not run";
    }

  private:
    std::string machine_;
};

class OnEveryMachine : public ::testing::TestWithParam<Machine> {};

// The report, the notice and the exit; then PRINT with Escape.
TEST_P(OnEveryMachine, ReportNoticeExitAndPrintCancelled) {
    const Machine& m = GetParam();
    DosBoxX box(m.machine);
    box.video = m.video;
    box.run(reportAndCancelledPrint(m));
    expectReportAndCancelledPrint(box, m);
}

constexpr const char* ega64k = "vmemsize=0\nvmemsizekb=64";
constexpr const char* ega128k = "vmemsize=0\nvmemsizekb=128";
constexpr const char* ega256k = "vmemsize=0\nvmemsizekb=256";
constexpr const char* cgaRow = "640x200 1 page           ";
constexpr const char* vgaRow = "640x480 16 color 1 page ";

INSTANTIATE_TEST_SUITE_P(
    DosBoxXMachines, OnEveryMachine,
    ::testing::Values(
        Machine{"mda", "mda", nullptr, 7, -2, 0, 29, "Monochrome Display Adapter", nullptr, 0},
        Machine{"hercules", "hercules", nullptr, 7, 7, 0, 29, "Detected HERC MONO Adapter",
                "720x348 2 pages", 1},
        Machine{"hercules_plus", "hercules_plus", nullptr, 7, 7, 0, 29,
                "Detected HERC MONO Adapter", "720x348 2 pages", 1},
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
        Machine{"svga_et4000", "svga_et4000", nullptr, 3, 9, 2, 32, "Detected VGA Adapter", vgaRow,
                3},
        // The 3270 PC control program's installation check, answered.
        Machine{"pc3270", "cga", "PC3270 02", 3, 10, 0, 30, "Detected PC3270 Adapter",
                "720x350 1 page", 1},
        // Its table with the monitor types that mean "no 3270 PC".
        Machine{"pc3270_workstation_program", "cga", "PC3270 07", 3, 1, 4, 31,
                "Detected CGA  Adapter", cgaRow, 5},
        Machine{"pc3270_not_loaded", "cga", "PC3270 FF", 3, 1, 4, 31, "Detected CGA  Adapter",
                cgaRow, 5}),
    [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// The whole form reaches LPT1, byte for byte, one write per row, and the
// device is closed at the exit.
class FullPrint : public ::testing::TestWithParam<Machine> {};

TEST_P(FullPrint, TheFormReachesLpt1ByteForByte) {
    const Machine& m = GetParam();
    DosBoxX box(m.machine);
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

INSTANTIATE_TEST_SUITE_P(
    Printers, FullPrint,
    ::testing::Values(Machine{"svga_s3", "svga_s3", nullptr, 3, 9, 2, 0, "", nullptr, 0},
                      Machine{"mda", "mda", nullptr, 7, -2, 0, 0, "", nullptr, 0},
                      Machine{"mcga", "mcga", nullptr, 3, 2, 5, 0, "", nullptr, 0},
                      Machine{"ega64k", "ega", nullptr, 3, 4, 0, 0, "", nullptr, 0, ega64k}),
    [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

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

class NotReady : public ::testing::TestWithParam<NotReadyCase> {};

TEST_P(NotReady, TheRedBoxAndNothingSent) {
    const NotReadyCase& c = GetParam();
    DosBoxX box("svga_s3");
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
    [](const ::testing::TestParamInfo<NotReadyCase>& info) {
        return std::string(info.param.name);
    });

// A busy printer that is on line takes the form when it is done.
TEST(Printers, BusyButOnLinePrints) {
    DosBoxX box("svga_s3");
    box.run(std::vector<std::string>{"LPTSTAT 10", keysCommand({enter})} + runAdaptix("PRINT", 1));
    Expected printing = coreRun({"PRINT"}, {enter}, 9, 2);
    expectShows(box.screen("END1.SCR"), printing.atEnd, "printing");
    EXPECT_EQ(box.contents("LPT1.TXT"), printing.printed);
}

// Keys pressed on the emulated keyboard at each wait: F11, F12 and the
// grey cursor keys are one keystroke like any other.
struct KeysCase {
    const char* name;
    std::vector<int> pressed; // GLFW codes, one per key read
    std::vector<int> keys;    // the keystrokes the core gets
};

std::ostream& operator<<(std::ostream& out, const KeysCase& c) {
    return out << c.name;
}

class EnhancedKeyboard : public ::testing::TestWithParam<KeysCase> {};

TEST_P(EnhancedKeyboard, EachKeyIsOneKeystroke) {
    const KeysCase& c = GetParam();
    DosBoxX box("svga_s3");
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
    ::testing::Values(KeysCase{"F11ThenF12", {glfwF11, glfwF12}, {f11, f12}},
                      KeysCase{"GreyCursorUpThenEnter", {glfwUp, glfwEnter}, {up, enter}}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

// Before a 386 the program only says what it needs, and ends with 1.
class OlderCpu : public ::testing::TestWithParam<const char*> {};

TEST_P(OlderCpu, SaysItNeedsA386) {
    DosBoxX box("vgaonly");
    box.cpu = GetParam();
    // The suite's other helpers are 386 programs too: the shell alone
    // records what happened.
    box.run({"ADAPTIX > SAID.TXT", "IF ERRORLEVEL 1 ECHO ended with 1 > STATUS.TXT"});
    EXPECT_EQ(box.contents("SAID.TXT"), "This program needs a 386 or later.\r\n");
    EXPECT_TRUE(box.has("STATUS.TXT")) << "exit status not 1";
}

INSTANTIATE_TEST_SUITE_P(Cpus, OlderCpu, ::testing::Values("8086", "286"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("cputype_") + info.param;
                         });

} // namespace
