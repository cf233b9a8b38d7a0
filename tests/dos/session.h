// What the DOS emulator tests share: the screen copies the suite's helpers
// write, what the core draws for the same keys on the in-memory back ends,
// the autoexec commands around a run of ADAPTIX.COM, and a session folder.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/screen.h"

// A screen as the helpers write it: mode, columns, cursor column and row
// (from 0), then the cells of 25 rows.
struct DosScreen {
    int mode = 0, columns = 0, cursorX = 0, cursorY = 0; // cursor 1-based
    std::vector<Cell> cells;

    const Cell& at(int x, int y) const { return cells[(y - 1) * columns + (x - 1)]; }
};

std::optional<DosScreen> readScreen(const std::filesystem::path& file);

// Row `y` as code page 437 bytes, trailing blanks dropped.
std::string rowText(const DosScreen& s, int y);

// The core's picture and a DOS screen, cell for cell, with the cursor.
void expectShows(const std::optional<DosScreen>& shown, const Screen& expected, const char* what,
                 bool withCursor = true);

// What the core draws, on the in-memory back ends: the screen at each key
// wait, the screen at the end, and the bytes printed.
struct Expected {
    Screen atKeyWait[2];
    Screen atEnd;
    std::string printed;
};

Expected coreRun(std::vector<std::string> args, std::vector<int> keys, int16_t driver, int16_t mode,
                 unsigned char textMode = 3, bool printerReady = true);

// Keystrokes as int 16h returns them: for KEYS.COM, and for the core.
constexpr int enter = 0x1C0D, space = 0x3920, escape = 0x011B, f1 = 0x3B00, f11 = 0x8500,
              f12 = 0x8600, up = 0x4800, x = 0x2D78;

// KEYS.COM with these keystrokes.
std::string keysCommand(const std::vector<int>& keys);

// ADAPTIX in memory that an earlier program left full of non-zero bytes.
// After it, the final screen goes to END<n>.SCR when the exit status is 0,
// to BAD<n>.SCR otherwise.
std::vector<std::string> runAdaptix(const std::string& args, int n);

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b);

// The records WATCH.COM made of the writes to PRN: each write's bytes, and
// whether the device was closed after them.
struct PrinterLog {
    std::vector<std::string> writes;
    bool closed = false;
    bool wellFormed = true;
};

PrinterLog readPrinterLog(const std::string& bytes);

// One emulated PC, and the report it must get.
struct Machine {
    const char* name;       // the test's name
    const char* machine;    // the emulator's machine type
    const char* setup;      // a command before the runs, or null
    unsigned char textMode; // the text mode the program finds
    int16_t driver, mode;   // what it must be detected as
    int bannerColumn;       // (82 - banner length) / 2 + 1
    const char* banner;     // row 6 as the user reads it: the banner, or a lone table row
    const char* firstRow;   // the first row of its table, or null when row 6 is the table
    int rows;               // the number of rows of its table under the banner
    const char* video = ""; // extra lines of the emulator's [video] section
};

std::ostream& operator<<(std::ostream& out, const Machine& m);

// The autoexec commands of a machine test: the report with Enter and
// Space, then PRINT with Escape.
std::vector<std::string> reportAndCancelledPrint(const Machine& m);

// A session folder with ADAPTIX.COM and the suite's helpers in it; kept
// for a look when the test failed.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::optional<DosScreen> screen(const char* file) const { return readScreen(dir_ / file); }
    bool has(const char* file) const;
    std::string contents(const char* file) const;
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
};

// The emulators the suite runs ADAPTIX.COM in: DOSBox 0.74, and DOSBox-X
// (the WebAssembly build, run by dosbox_x.js under Node).
enum class Emulator { dosbox, dosboxX };

// One emulator session in a session folder of its own, mounted as C:.
class DosPc : public Session {
  public:
    DosPc(Emulator emulator, const std::string& machine) : emulator_(emulator), machine_(machine) {}

    // How the emulated PC is set up beyond its machine type; DOSBox-X only.
    std::string video;             // lines of the [video] section
    std::string cpu = "auto";      // cputype
    std::string parallel = "file"; // "file": LPT1 goes to LPT1.TXT; "disabled": no port
    std::vector<std::string> keys; // key presses at the key reads (GLFW codes, A+B a chord)
    std::string cycles = "max";    // the emulated CPU's speed: "max", or instructions a ms
    // Each frame's cells hashed into CELLS.BIN, the settled frames at the
    // key reads into CELLS.BIN.KEYS (dosbox_x.js --cells).
    bool cells = false;

    // Runs the emulator with these commands in the autoexec, after the
    // mount, until the autoexec's final exit.
    void run(const std::vector<std::string>& commands);

  private:
    void writeConf(const std::vector<std::string>& commands) const;

    Emulator emulator_;
    std::string machine_;
};

// What the machine test's session must show: the introduction, the report
// and the notice of the core, cell for cell, the exit status, and the
// cancelled print.
void expectReportAndCancelledPrint(const Session& box, const Machine& m);
