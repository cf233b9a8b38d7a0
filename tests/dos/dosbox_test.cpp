// ADAPTIX.COM on the PCs DOSBox emulates. Each test starts one headless
// DOSBox that runs the program with keys put into the BIOS buffer, copies
// the screen at every key read (WATCH.COM) and after the program ended
// (SNAP.COM), and records what went to PRN. The screens must be the ones
// the program's core draws for the adapter that PC has, cell for cell.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../console/lines.h"
#include "../../console/memory.h"
#include "../../console/screen.h"
#include "../../console/table.h"
#include "../../orderform/printer_memory.h"
#include "../../report/adaptix.h"
#include "../../report/detect_memory.h"

namespace fs = std::filesystem;

namespace {

// A screen as the helpers write it: mode, columns, cursor column and row
// (from 0), then the cells of 25 rows.
struct DosScreen {
    int mode = 0, columns = 0, cursorX = 0, cursorY = 0; // cursor 1-based
    std::vector<Cell> cells;

    const Cell& at(int x, int y) const { return cells[(y - 1) * columns + (x - 1)]; }
};

std::optional<DosScreen> readScreen(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 4) return std::nullopt;
    DosScreen s;
    s.mode = static_cast<uint8_t>(bytes[0]);
    s.columns = static_cast<uint8_t>(bytes[1]);
    s.cursorX = static_cast<uint8_t>(bytes[2]) + 1;
    s.cursorY = static_cast<uint8_t>(bytes[3]) + 1;
    if (s.columns == 0 || bytes.size() != 4 + 25u * s.columns * 2) return std::nullopt;
    for (size_t i = 4; i < bytes.size(); i += 2)
        s.cells.push_back(Cell{static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1])});
    return s;
}

// Row `y` as code page 437 bytes, trailing blanks dropped.
std::string rowText(const DosScreen& s, int y) {
    std::string row;
    for (int x = 1; x <= s.columns; ++x) row += static_cast<char>(s.at(x, y).ch);
    return row.erase(row.find_last_not_of(' ') + 1);
}

// The core's picture and a DOS screen, cell for cell; the first few
// differences, readable.
std::string differences(const Screen& expected, const DosScreen& shown) {
    std::ostringstream out;
    int count = 0;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            const Cell& e = expected.cells[y - 1][x - 1];
            const Cell& s = shown.at(x, y);
            if (e.ch == s.ch && e.attr == s.attr) continue;
            if (count++ < 8)
                out << "(" << x << "," << y << ") expected " << std::hex << int(e.ch) << "/"
                    << int(e.attr) << ", shown " << int(s.ch) << "/" << int(s.attr) << std::dec
                    << "\n";
        }
    if (count) out << count << " cells differ\n";
    return out.str();
}

void expectShows(const std::optional<DosScreen>& shown, const Screen& expected, const char* what,
                 bool withCursor = true) {
    ASSERT_TRUE(shown) << what << ": no screen copy";
    ASSERT_EQ(shown->columns, 80) << what;
    EXPECT_EQ(differences(expected, *shown), "") << what;
    if (withCursor) {
        EXPECT_EQ(shown->cursorX, expected.curX) << what;
        EXPECT_EQ(shown->cursorY, expected.curY) << what;
    }
}

// What the core draws, on the in-memory back ends: the screen at each key
// wait, the screen at the end, and the bytes printed.
struct Expected {
    Screen atKeyWait[2];
    Screen atEnd;
    std::string printed;
};

Expected coreRun(std::vector<std::string> args, std::vector<int> keys, int16_t driver, int16_t mode,
                 unsigned char textMode = 3, bool printerReady = true) {
    memoryReset();
    memoryPrinterReset(printerReady);
    resetScreen();
    resetTable();
    lineNum = 0;
    col = 0;
    memorySetTextMode(textMode);
    memorySetAdapter(driver, mode);
    for (int key : keys) memoryKey(key);
    std::vector<char*> argv;
    static char name[] = "ADAPTIX";
    argv.push_back(name);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Expected e;
    adaptix(static_cast<int>(argv.size() - 1), argv.data());
    e.atKeyWait[0] = memoryScreenAtKeyWait(0);
    e.atKeyWait[1] = memoryScreenAtKeyWait(1);
    e.atEnd = screen;
    e.printed.assign(memoryPrinterBytes(), memoryPrinterLength());
    return e;
}

// One DOSBox session in a folder of its own, mounted as C:.
class DosBox {
  public:
    explicit DosBox(const std::string& machine) : machine_(machine) {
        char dirTemplate[] = "/tmp/adaptix-dosbox-XXXXXX";
        if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
        dir_ = dirTemplate;
        fs::copy_file(ADAPTIX_COM, dir_ / "ADAPTIX.COM");
        for (const char* helper : {"KEYS.COM", "VMODE.COM", "SNAP.COM", "FILL.COM", "WATCH.COM"})
            fs::copy_file(fs::path(DOS_HELPERS_DIR) / helper, dir_ / helper);
    }
    ~DosBox() {
        if (::testing::Test::HasFailure())
            std::cerr << "DOSBox session kept in " << dir_.string() << "\n";
        else
            fs::remove_all(dir_);
    }

    // The commands of the autoexec, after the mount.
    void run(const std::vector<std::string>& commands) {
        std::ofstream conf(dir_ / "dosbox.conf");
        conf << "[sdl]\noutput=surface\n"
             << "[dosbox]\nmachine=" << machine_ << "\n"
             << "[cpu]\ncycles=max\n"
             << "[mixer]\nnosound=true\n"
             << "[speaker]\npcspeaker=false\ntandy=off\n"
             << "[sblaster]\nsbtype=none\n"
             << "[midi]\nmpu401=none\nmididevice=none\n"
             << "[autoexec]\n@echo off\nmount c " << dir_.string() << "\nc:\n";
        for (const std::string& c : commands) conf << c << "\n";
        conf << "exit\n";
        conf.close();
        // A program that waits for a key that never comes would hang DOSBox.
        std::string command = "cd " + dir_.string() + " && HOME=" + dir_.string() +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " DOSBOX +
                              std::string(" -conf dosbox.conf > dosbox.log 2>&1");
        int rc = std::system(command.c_str());
        ASSERT_EQ(rc, 0) << "DOSBox failed or timed out; see " << (dir_ / "dosbox.log");
        EXPECT_FALSE(has("NOCTOR.SCR")) << "FILL.COM's static constructor did not run";
    }

    std::optional<DosScreen> screen(const char* file) const { return readScreen(dir_ / file); }
    bool has(const char* file) const { return fs::exists(dir_ / file); }
    std::string contents(const char* file) const {
        std::ifstream in(dir_ / file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

  private:
    std::string machine_;
    fs::path dir_;
};

// Keystrokes as int 16h returns them: for KEYS.COM, and for the core.
constexpr int enter = 0x1C0D, space = 0x3920, escape = 0x011B, f1 = 0x3B00, x = 0x2D78;

std::string keysCommand(const std::vector<int>& keys) {
    std::string command = "KEYS";
    char hex[8];
    for (int key : keys) {
        snprintf(hex, sizeof hex, " %04X", key);
        command += hex;
    }
    return command;
}

// ADAPTIX in memory that an earlier program left full of non-zero bytes.
// After it, the final screen goes to END<n>.SCR when the exit status is 0,
// to BAD<n>.SCR otherwise.
std::vector<std::string> runAdaptix(const std::string& args, int n) {
    std::string call = args.empty() ? "ADAPTIX" : "ADAPTIX " + args;
    return {"FILL", "IF ERRORLEVEL 1 SNAP NOCTOR.SCR", call,
            "IF NOT ERRORLEVEL 1 SNAP END" + std::to_string(n) + ".SCR",
            "IF ERRORLEVEL 1 SNAP BAD" + std::to_string(n) + ".SCR"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Machine {
    const char* machine;
    const char* setup;      // a command before the runs, or null
    unsigned char textMode; // the text mode the program finds
    int16_t driver, mode;   // what it must be detected as
    int bannerColumn;       // (82 - banner length) / 2 + 1
    const char* banner;     // the banner's text, as the user reads it
    const char* firstRow;   // the first row of its table
    int rows;               // the number of rows of its table
};

std::ostream& operator<<(std::ostream& out, const Machine& m) {
    return out << m.machine;
}

class OnEveryMachine : public ::testing::TestWithParam<Machine> {};

// The report, the notice and the exit; then PRINT with Escape.
TEST_P(OnEveryMachine, ReportNoticeExitAndPrintCancelled) {
    const Machine& m = GetParam();
    DosBox box(m.machine);
    std::vector<std::string> commands;
    if (m.setup) commands.push_back(m.setup);
    commands.push_back("WATCH");
    commands.push_back(keysCommand({enter, space}));
    commands = commands + runAdaptix("", 1);
    commands.push_back(keysCommand({escape}));
    commands = commands + runAdaptix("PRINT", 2);
    box.run(commands);

    unsigned char textMode = m.textMode;
    Expected report = coreRun({}, {enter, space}, m.driver, m.mode, textMode);
    auto opening = box.screen("KEY1.SCR");
    auto shown = box.screen("KEY2.SCR");
    auto notice = box.screen("END1.SCR");
    expectShows(opening, report.atKeyWait[0], "introduction");
    expectShows(shown, report.atKeyWait[1], "report");
    expectShows(notice, report.atEnd, "notice");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    ASSERT_TRUE(shown && notice);
    EXPECT_EQ(shown->mode, textMode);
    EXPECT_EQ(notice->mode, textMode);

    // What the user reads, whatever the core draws.
    EXPECT_EQ(rowText(*shown, 6),
              std::string(m.bannerColumn - 1, ' ') + "\xB3" + m.banner + "\xB3");
    std::string first = rowText(*shown, 10);
    EXPECT_EQ(first.substr(first.find('\xB3')), std::string("\xB3") + m.firstRow + "\xB3");
    EXPECT_EQ(rowText(*shown, 11 + 2 * m.rows), std::string(33, ' ') + "Press any key...");
    EXPECT_EQ(rowText(*notice, 7).find("ADAPTIX is ShareWare."), 12u);
    EXPECT_EQ(notice->cursorY, 18) << "the DOS prompt goes under the notice";

    Expected cancelled = coreRun({"PRINT"}, {escape}, m.driver, m.mode, textMode);
    expectShows(box.screen("KEY3.SCR"), cancelled.atKeyWait[0], "print prompt");
    auto end = box.screen("END2.SCR");
    expectShows(end, cancelled.atEnd, "print cancelled");
    EXPECT_FALSE(box.has("BAD2.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("PRINTED.BIN")) << "the printer was opened";
    ASSERT_TRUE(end);
    EXPECT_NE(rowText(*end, 7).find("Print canceled"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    DosBoxMachines, OnEveryMachine,
    ::testing::Values(Machine{"hercules", nullptr, 7, 7, 0, 29, "Detected HERC MONO Adapter",
                              "720x348 2 pages", 1},
                      Machine{"cga", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"tandy", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"pcjr", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"ega", nullptr, 3, 3, 1, 31, "Detected EGA  Adapter",
                              "640x350 16 color 2 pages", 2},
                      Machine{"ega", "VMODE 7", 7, 5, 0, 29, "Detected EGA MONO Adapter",
                              "640x350: if 64K on card - 1 page, if 256K on card - 4 pages", 1},
                      Machine{"vgaonly", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_s3", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_et3000", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_et4000", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_paradise", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"vesa_nolfb", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"vesa_oldvbe", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3}),
    [](const ::testing::TestParamInfo<Machine>& info) {
        return std::string(info.param.machine) + (info.param.setup ? "_mode7" : "");
    });

// The records WATCH.COM made of the writes to PRN: each write's bytes, and
// whether the device was closed after them.
struct PrinterLog {
    std::vector<std::string> writes;
    bool closed = false;
    bool wellFormed = true;
};

PrinterLog readPrinterLog(const std::string& bytes) {
    PrinterLog log;
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        unsigned length = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                << 8;
        at += 2;
        if (length == 0xFFFF) {
            log.closed = true;
            continue;
        }
        if (log.closed || at + length > bytes.size()) log.wellFormed = false;
        log.writes.push_back(bytes.substr(at, length));
        at += length;
    }
    if (at != bytes.size()) log.wellFormed = false;
    return log;
}

TEST(OrderForm, EachRowGoesToPrnInOneWriteAndTheDeviceIsClosedAtExit) {
    DosBox box("svga_s3");
    box.run(std::vector<std::string>{"WATCH", keysCommand({enter})} + runAdaptix("print", 1));

    Expected printing = coreRun({"print"}, {enter}, 9, 2);
    expectShows(box.screen("KEY1.SCR"), printing.atKeyWait[0], "print prompt");
    expectShows(box.screen("END1.SCR"), printing.atEnd, "printing");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";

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

TEST(OrderForm, PrinterNotReadyWhenPrnCannotBeOpened) {
    DosBox box("svga_s3");
    box.run(std::vector<std::string>{"WATCH N", keysCommand({enter})} + runAdaptix("PRINT", 1));

    Expected notReady = coreRun({"PRINT"}, {enter}, 9, 2, 3, false);
    auto end = box.screen("END1.SCR");
    expectShows(end, notReady.atEnd, "printer not ready");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("PRINTED.BIN"));
    ASSERT_TRUE(end);
    EXPECT_NE(rowText(*end, 14).find("Printer not ready.. please correct and rerun"),
              std::string::npos);
}

// Started in a graphics mode, the program switches to 80 x 25 colour text;
// an extended key at the introduction does not skip the report.
TEST(Console, GraphicsModeAtStartAndAnExtendedKey) {
    DosBox box("vgaonly");
    box.run(std::vector<std::string>{"VMODE 13", "WATCH", keysCommand({f1, x})} +
            runAdaptix("", 1));

    Expected run = coreRun({}, {f1, x}, 9, 2);
    auto opening = box.screen("KEY1.SCR");
    expectShows(opening, run.atKeyWait[0], "introduction");
    expectShows(box.screen("KEY2.SCR"), run.atKeyWait[1], "report");
    expectShows(box.screen("END1.SCR"), run.atEnd, "notice");
    EXPECT_FALSE(box.has("KEY3.SCR")) << "more key reads than keys";
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->mode, 3);
}

} // namespace
