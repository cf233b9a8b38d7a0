/*
 * Runs ADAPTIX.COM in a DOS emulator from a generated list of commands and compares the screen
 * copies left behind with the program's core run on the host. A Session owns a scratch folder that
 * takes the DOS programs and receives copies and logs; DosPc writes the emulator's configuration
 * there and waits for the run to end. coreRun supplies the expected screens through fakes whose
 * state is global, so it resets them first and copies the results out. The file names in the
 * commands are those the checks read back, so both must change together.
 */
#include "tests/dos/session.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "console/lines.h"
#include "console/table.h"
#include "fakes/console_fake.h"
#include "fakes/detect_fake.h"
#include "fakes/printer_fake.h"
#include "report/adaptix.h"
#include "tests/safety_limit.h"

namespace fs = std::filesystem;

// A copy is four header bytes, then a character and an attribute for each cell of 25 rows: 4004
// bytes at 80 columns. A missing, short or overlong file gives no screen at all rather than a
// partial one.
std::optional<DosScreen> readScreen(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 4) return std::nullopt;
    DosScreen s;
    s.mode = static_cast<uint8_t>(bytes[0]);
    s.columns = static_cast<uint8_t>(bytes[1]);
    // The file counts the cursor from 0; at() and Screen's cursor count from 1.
    s.cursorX = static_cast<uint8_t>(bytes[2]) + 1;
    s.cursorY = static_cast<uint8_t>(bytes[3]) + 1;
    if (s.columns == 0 || bytes.size() != 4 + 25u * s.columns * 2) return std::nullopt;
    for (size_t i = 4; i < bytes.size(); i += 2)
        s.cells.push_back(Cell{static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1])});
    return s;
}

std::string rowText(const DosScreen& s, int y) {
    std::string row;
    for (int x = 1; x <= s.columns; ++x) row += static_cast<char>(s.at(x, y).ch);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and the result is empty.
    return row.erase(row.find_last_not_of(' ') + 1);
}

namespace {

// The first few differences, readable.
std::string differences(const Screen& expected, const DosScreen& shown) {
    std::ostringstream out;
    int count = 0;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            // Screen's cells are indexed from 0, at() from 1. The loop takes 80 columns for
            // granted, which expectShows checks before it calls.
            const Cell& e = expected.cells[y - 1][x - 1];
            const Cell& s = shown.at(x, y);
            if (e.ch == s.ch && e.attr == s.attr) continue;
            // Every difference is counted but only eight are spelled out; an empty result means
            // the screens match.
            if (count++ < 8)
                out << "(" << x << "," << y << ") expected " << std::hex << int(e.ch) << "/"
                    << int(e.attr) << ", shown " << int(s.ch) << "/" << int(s.attr) << std::dec
                    << "\n";
        }
    if (count) out << count << " cells differ\n";
    return out.str();
}

} // namespace

void expectShows(const std::optional<DosScreen>& shown, const Screen& expected, const char* what,
                 bool withCursor) {
    // A failed ASSERT leaves only this function: the caller goes on, and must check the optional
    // itself before it dereferences it.
    ASSERT_TRUE(shown) << what << ": no screen copy";
    ASSERT_EQ(shown->columns, 80) << what;
    EXPECT_EQ(differences(expected, *shown), "") << what;
    if (withCursor) {
        EXPECT_EQ(shown->cursorX, expected.curX) << what;
        EXPECT_EQ(shown->cursorY, expected.curY) << what;
    }
}

// The arguments come by value because argv points into these strings, which must be writable and
// outlive the call to adaptix.
Expected coreRun(std::vector<std::string> args, std::vector<int> keys, int16_t driver, int16_t mode,
                 unsigned char textMode, bool printerReady) {
    memoryReset();
    memoryPrinterReset(printerReady);
    resetScreen();
    resetTable();
    lineNum = 0;
    col = 0;
    memorySetTextMode(textMode);
    memorySetAdapter(driver, mode);
    // The keys are queued before the program starts, since nothing can supply one while adaptix
    // runs.
    for (int key : keys) memoryKey(key);
    std::vector<char*> argv;
    static char name[] = "ADAPTIX";
    argv.push_back(name);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Expected e;
    // argc leaves out the closing null pointer: for PRINT alone argv holds three entries and argc
    // is 2.
    adaptix(static_cast<int>(argv.size() - 1), argv.data());
    e.atKeyWait[0] = memoryScreenAtKeyWait(0);
    e.atKeyWait[1] = memoryScreenAtKeyWait(1);
    e.atEnd = screen;
    // The length is passed along so that zero bytes in the printer data do not cut it short.
    e.printed.assign(memoryPrinterBytes(), memoryPrinterLength());
    return e;
}

std::string keysCommand(const std::vector<int>& keys) {
    std::string command = "KEYS";
    char hex[8];
    for (int key : keys) {
        // A blank, four digits and the terminator take six of the eight bytes: Enter, 1C0Dh,
        // becomes " 1C0D".
        snprintf(hex, sizeof hex, " %04X", key);
        command += hex;
    }
    return command;
}

// IF ERRORLEVEL 1 holds for any status of 1 or more, so status 0 leads to ENDn.SCR and any other
// to BADn.SCR. FILL comes right before the program so that nothing else is loaded over the memory
// it filled, except SNAP when FILL fails.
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

// Each record is a two-byte length, low byte first, then that many bytes; the length FFFFh stands
// alone and marks the closing. Thus 02 00 41 42 FF FF is one write, "AB", then closed.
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
        // Data after the closing mark, or a length that runs past the end, spoils the log; the
        // bytes that are there are still kept, as substr stops at the end.
        if (log.closed || at + length > bytes.size()) log.wellFormed = false;
        log.writes.push_back(bytes.substr(at, length));
        at += length;
    }
    // Catches a single byte left over, too short for a length.
    if (at != bytes.size()) log.wellFormed = false;
    return log;
}

std::ostream& operator<<(std::ostream& out, const Machine& m) {
    return out << m.name;
}

// The first run needs two keys, one for the introduction and one for the report; the second needs
// only Escape at the print prompt. Each KEYS comes before the run that uses its keys.
std::vector<std::string> reportAndCancelledPrint(const Machine& m) {
    std::vector<std::string> commands;
    if (m.setup) commands.push_back(m.setup);
    commands.push_back("WATCH");
    commands.push_back(keysCommand({enter, space}));
    commands = commands + runAdaptix("", 1);
    commands.push_back(keysCommand({escape}));
    return commands + runAdaptix("PRINT", 2);
}

Session::Session() {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/adaptix-dos-XXXXXX";
    if (!mkdtemp(dirTemplate)) throw std::runtime_error("mkdtemp failed");
    dir_ = dirTemplate;
    fs::copy_file(ADAPTIX_COM, dir_ / "ADAPTIX.COM");
    for (const char* helper :
         {"KEYS.COM", "VMODE.COM", "SNAP.COM", "FILL.COM", "WATCH.COM", "LPTINFO.COM", "PC3270.COM",
          "LPTSTAT.COM", "SQUEEZE.COM", "WAITKEY.COM", "SNOWY.COM"})
        fs::copy_file(fs::path(DOS_HELPERS_DIR) / helper, dir_ / helper);
}

Session::~Session() {
    // HasFailure looks at the test now running, so a Session has to end inside its test for the
    // folder to be kept on failure.
    if (::testing::Test::HasFailure())
        std::cerr << "DOS session kept in " << dir_.string() << "\n";
    else
        fs::remove_all(dir_);
}

bool Session::has(const char* file) const {
    return fs::exists(dir_ / file);
}

// A missing file reads as an empty string, just like an empty one; has() tells them apart.
std::string Session::contents(const char* file) const {
    std::ifstream in(dir_ / file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void DosPc::writeConf(const std::vector<std::string>& commands) const {
    bool x = emulator_ == Emulator::dosboxX;
    std::ofstream conf(dir() / "dosbox.conf");
    if (!x) conf << "[sdl]\noutput=surface\n";
    conf << "[dosbox]\nmachine=" << machine_ << "\n";
    if (x) conf << "[video]\n" << video << "\n";
    conf << "[cpu]\n";
    if (x) conf << "cputype=" << cpu << "\n";
    // Only DOSBox-X honours a set speed: "3000" becomes "fixed 3000", while DOSBox runs at max
    // whatever cycles says.
    conf << "cycles=" << (x && cycles != "max" ? "fixed " + cycles : std::string("max")) << "\n"
         << "[mixer]\nnosound=true\n"
         << "[speaker]\npcspeaker=false\ntandy=off\n";
    if (x) conf << "disney=false\n"; // the Disney sound source would sit on LPT1
    conf << "[sblaster]\nsbtype=none\n"
         << "[midi]\nmpu401=none\nmididevice=none\n";
    if (x)
        conf << "[parallel]\nparallel1=" << (parallel == "file" ? "file file:LPT1.TXT" : parallel)
             << "\n";
    // DOSBox-X's driver runs it in the folder. Its shell's CLS is left out:
    // it crashes that build now and then.
    conf << "[autoexec]\n@echo off\nmount c " << (x ? std::string(".") : dir().string())
         << "\nc:\n";
    for (const std::string& c : commands) conf << c << "\n";
    // Without this the emulator would stay at its prompt until the time limit.
    conf << "exit\n";
}

void DosPc::run(const std::vector<std::string>& commands) {
    writeConf(commands);
    // HOME points into the scratch folder to keep the user's own DOSBox settings out, and the
    // dummy SDL drivers let it run without a display or sound.
    if (emulator_ == Emulator::dosbox) {
        // A program that waits for a key that never comes would hang DOSBox.
        std::string command = "cd " + dir().string() + " && HOME=" + dir().string() +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                              std::to_string(safetyLimitMs(60000) / 1000) + " " DOSBOX +
                              std::string(" -conf dosbox.conf > dosbox.log 2>&1");
        int rc = std::system(command.c_str());
        ASSERT_EQ(rc, 0) << "DOSBox failed or timed out; see " << (dir() / "dosbox.log");
    } else {
        // A run takes 2 to 3 s of processor time; the driver's limit counts
        // that, and `timeout` is the last resort should the driver hang.
        std::string command = "cd " + dir().string() + " && timeout " +
                              std::to_string(safetyLimitMs(180000) / 1000) +
                              " " NODE " " DOSBOX_X_DRIVER " dosbox.conf . --timeout 30";
        if (!keys.empty()) {
            command += " --keys ";
            for (size_t i = 0; i < keys.size(); ++i)
                command += keys[i] + (i + 1 < keys.size() ? "," : "");
        }
        if (cells) command += " --cells CELLS.BIN";
        // The shell expands *.COM after the cd, so the pattern takes in the scratch folder's
        // programs. The log is appended to, which keeps the output of earlier attempts.
        command += " *.COM >> dosbox-x.log 2>&1";
        // The emulator crashes of its own accord now and then (about one
        // session in a hundred, more often with cputype=286) and the driver
        // says so (status 4): the run starts over, at most twice, from the
        // same files, which a crashed run leaves as they were.
        int rc = 0;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            rc = std::system(command.c_str());
            // system() returns a wait status, not the exit code, hence the macros. Success, a
            // timeout or any other failure ends the loop at once; a third crash leaves rc non-zero
            // and fails below.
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
    }
    // Reached only if the emulator ended well, as the fatal checks above return first.
    EXPECT_FALSE(has("NOCTOR.SCR")) << "FILL.COM's static constructor did not run";
}

void expectReportAndCancelledPrint(const Session& box, const Machine& m) {
    // Both core runs use the adapter and text mode the machine should be detected as, so a wrong
    // detection in the emulator shows up as differing cells.
    Expected report = coreRun({}, {enter, space}, m.driver, m.mode, m.textMode);
    auto opening = box.screen("KEY1.SCR");
    auto shown = box.screen("KEY2.SCR");
    auto notice = box.screen("END1.SCR");
    expectShows(opening, report.atKeyWait[0], "introduction");
    expectShows(shown, report.atKeyWait[1], "report");
    expectShows(notice, report.atEnd, "notice");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    ASSERT_TRUE(shown && notice);
    EXPECT_EQ(shown->mode, m.textMode);
    EXPECT_EQ(notice->mode, m.textMode);

    // What the user reads, whatever the core draws.
    EXPECT_EQ(rowText(*shown, 6),
              std::string(m.bannerColumn - 1, ' ') + "\xB3" + m.banner + "\xB3");
    // With no table rows the prompt is on row 9. Otherwise each row takes two lines from row 10
    // on: one row puts the prompt on 13, three put it on 17.
    int promptRow = 9;
    if (m.firstRow) {
        std::string first = rowText(*shown, 10);
        EXPECT_EQ(first.substr(first.find('\xB3')), std::string("\xB3") + m.firstRow + "\xB3");
        promptRow = 11 + 2 * m.rows;
    }
    EXPECT_EQ(rowText(*shown, promptRow), std::string(33, ' ') + "Press any key...");
    // find counts from 0, so 12 is column 13.
    EXPECT_EQ(rowText(*notice, 7).find("ADAPTIX is ShareWare."), 12u);
    EXPECT_EQ(notice->cursorY, 18) << "the DOS prompt goes under the notice";

    // This resets the fakes, but report holds copies and stays valid.
    Expected cancelled = coreRun({"PRINT"}, {escape}, m.driver, m.mode, m.textMode);
    // The key waits are numbered on across both runs: the first used KEY1 and KEY2, so the print
    // prompt is KEY3.
    expectShows(box.screen("KEY3.SCR"), cancelled.atKeyWait[0], "print prompt");
    auto end = box.screen("END2.SCR");
    expectShows(end, cancelled.atEnd, "print cancelled");
    EXPECT_FALSE(box.has("BAD2.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("PRINTED.BIN")) << "the printer was opened";
    ASSERT_TRUE(end);
    EXPECT_NE(rowText(*end, 7).find("Print canceled"), std::string::npos);
}
