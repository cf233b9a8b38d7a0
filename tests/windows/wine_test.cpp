// adaptix.exe under Wine: the screens in Wine's terminal console compared
// cell by cell with the goldens the Linux program is held to, keys as a
// terminal sends them, the back ends through their seams, Ctrl-C and
// Ctrl-Break, piped text, and the program file itself.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/wait.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/shell_output.h"
#include "tests/terminal/vt_harness.h"
#include "tests/unit/order_screens.h"
#include "tests/unit/report_screens.h"
#include "tests/windows/wine.h"

namespace {

const std::string wine = WINE_PROGRAM;
const std::string exe = ADAPTIX_EXE;
const std::string helpers = WINE_HELPERS;

// Wine has one display device, attached: the report is VGA's.
const Golden& wineReport = vgaMode2;

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Wine, SeamsKeyRecordsAndDisplayLists) {
    std::string result = resultPath("seams.txt");
    VtSession run(wine, wineOptions(helpers + "/windows_seams_test.exe", {result}));
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    std::cout << report;
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_NE(report.find("\n0 failed\n"), std::string::npos) << report;
}

TEST(Wine, WholeRunShowsEveryScreenAndEndsWithTheNotice) {
    VtSession run(wine, wineOptions(exe));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, openingScreen); }))
        << shownText(run) << shownColours(run);
    EXPECT_EQ(notBrightWhite(run), 0);
    typeKeys(run, "\r");
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, wineReport); }))
        << shownText(run) << shownColours(run);
    EXPECT_EQ(notBrightWhite(run), 0);
    typeKeys(run, "x");
    int status = run.waitExit(20000);
    EXPECT_EQ(exitCode(status), 0) << status;
    EXPECT_EQ(shownText(run), goldenText(noticeScreen));
    EXPECT_EQ(shownColours(run), goldenColours(noticeScreen));
    // The prompt goes under the notice, at the start of the row after its cursor.
    EXPECT_EQ(run.cursorRow(), 19);
    EXPECT_EQ(run.cursorCol(), 1);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

// Keys as a terminal sends them, through Wine's terminal console: an
// extended key is one keystroke, so the report's own wait is not skipped.
struct TerminalKey {
    const char* name;
    const char* bytes;
};

void PrintTo(const TerminalKey& k, std::ostream* os) {
    *os << k.name;
}

class WineTerminalKey : public ::testing::TestWithParam<TerminalKey> {};

TEST_P(WineTerminalKey, IsOneKeystroke) {
    VtSession run(wine, wineOptions(exe));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, openingScreen); })) << shownText(run);
    typeKeys(run, GetParam().bytes);
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, wineReport); })) << shownText(run);
    // Had the key come as two, the second would have ended the report's wait.
    typeKeys(run, "\x1b[A"); // Up
    int status = run.waitExit(20000);
    EXPECT_EQ(exitCode(status), 0) << status;
    EXPECT_EQ(shownText(run), goldenText(noticeScreen));
}

// The keys the terminal's own tests decode; those Wine's terminal console
// loses (ESC [1~, ESC [4~, ESC [11~ arrive empty) are the seams test's.
INSTANTIATE_TEST_SUITE_P(
    Keys, WineTerminalKey,
    ::testing::Values(TerminalKey{"F1_ss3", "\x1bOP"}, TerminalKey{"F5_csi", "\x1b[15~"},
                      TerminalKey{"F12", "\x1b[24~"}, TerminalKey{"Up_csi", "\x1b[A"},
                      TerminalKey{"Left_ss3", "\x1bOD"}, TerminalKey{"CtrlUp_xterm", "\x1b[1;5A"},
                      TerminalKey{"Home_csi", "\x1b[H"}, TerminalKey{"Delete", "\x1b[3~"},
                      TerminalKey{"PgDn", "\x1b[6~"}, TerminalKey{"ShiftTab", "\x1b[Z"},
                      TerminalKey{"AltX", "\x1bx"}, TerminalKey{"Letter", "y"}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape has no character in Wine's terminal console: the program knows
// it by its key, and cancels the printing.
TEST(Wine, EscapeAtThePrintPromptCancels) {
    VtSession run(wine, wineOptions(exe, {"PRINT"}));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, printPromptScreen); }))
        << shownText(run) << shownColours(run);
    typeKeys(run, "\x1b");
    int status = run.waitExit(20000);
    EXPECT_EQ(exitCode(status), 0) << status;
    EXPECT_EQ(shownText(run), goldenText(printCanceledScreen));
    EXPECT_EQ(shownColours(run), goldenColours(printCanceledScreen));
}

// A console smaller than the screens says how large it must be.
TEST(Wine, AConsoleTooSmallSaysHowLargeItMustBe) {
    VtOptions options = wineOptions(exe);
    options.rows = 20;
    options.cols = 60;
    VtSession run(wine, options);
    const std::string note = "ADAPTIX needs 80 × 25 — this window is 60 × 20: enlarge it";
    ASSERT_TRUE(waitUntil(run, [&] { return run.text().find(note) != std::string::npos; }))
        << run.text();
    EXPECT_EQ(run.bg(1, 1), 4) << "blank in the screen's blue";
}

// A console larger than the screens: the screen in its top-left corner,
// the clears filling the whole window.
TEST(Wine, ALargerConsoleHasTheScreenInItsCorner) {
    VtOptions options = wineOptions(exe);
    options.rows = 30;
    options.cols = 100;
    VtSession run(wine, options);
    auto corner = [&] {
        std::string text, colours;
        for (int r = 1; r <= 30; ++r) {
            std::string row = run.row(r);
            row.erase(row.find_last_not_of(' ') + 1);
            text += row + "\n";
            for (int c = 1; c <= 100; ++c)
                colours += run.bg(r, c) == 4 ? 'B' : run.bg(r, c) == 2 ? 'G' : '?';
            colours += "\n";
        }
        std::string wantText = goldenText(openingScreen) + std::string(5, '\n'), wantColours;
        for (int r = 0; r < 30; ++r)
            wantColours += (r < 25 ? std::string(openingScreen.colours[r]) : std::string(80, 'B')) +
                           std::string(20, 'B') + "\n";
        return text == wantText && colours == wantColours;
    };
    EXPECT_TRUE(waitUntil(run, corner)) << run.text();
}

// Output that cannot be written ends the program with status 1, saying
// why, rather than running on blind.
TEST(Wine, OutputThatCannotBeWrittenEndsWithStatus1) {
    VtOptions options = wineOptions(exe);
    options.stdinBytes = "xx";
    options.stdoutPath = "/dev/full";
    VtSession run(wine, options);
    int status = run.waitExit(30000);
    EXPECT_EQ(exitCode(status), 1) << status;
    EXPECT_NE(run.text().find("adaptix: cannot write the screen: "), std::string::npos)
        << run.text();
}

std::string driverPath() {
    return helpers + "/console_driver.exe";
}

// The Windows path of a file of the build, as Wine's Z: drive has it.
std::string windowsPath(const std::string& path) {
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// The line of `report` that starts with `key`.
std::string line(const std::string& report, const std::string& key) {
    size_t at = report.find(key);
    if (at == std::string::npos) return "";
    return report.substr(at + key.size(), report.find('\n', at) - at - key.size());
}

// Ctrl-C as the console sends it (GenerateConsoleCtrlEvent: Wine's terminal
// console ends a program on a typed Ctrl-C with status 0, whatever its
// handler does): the console handed back as it was found, and Windows' own
// status for a program ended so. (Wine 8.0 refuses to send Ctrl-Break,
// which the program handles the same way.)
TEST(Wine, CtrlCEndsTheProgramWithTheConsoleAsItWas) {
    std::string result = resultPath("ctrl-c.txt");
    VtSession run(wine, wineOptions(driverPath(), {result, "wait:Press any key...", "ctrl-c", "--",
                                                   windowsPath(exe)}));
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_EQ(line(report, "exit "), "c000013a") << report;
    EXPECT_NE(line(report, "before: "), "");
    EXPECT_EQ(line(report, "after: "), line(report, "before: ")) << report;
}

// Ctrl-C typed on the terminal: Wine's terminal console hands it to the
// program's handler too, and gives Linux the low byte of Windows' status
// (0xC000013A). The terminal's settings are Wine's to put back.
TEST(Wine, CtrlCTypedEndsTheProgramAsWindowsDoes) {
    VtSession run(wine, wineOptions(exe));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, openingScreen); })) << shownText(run);
    typeKeys(run, "\x03");
    int status = run.waitExit(20000);
    EXPECT_EQ(exitCode(status), 0x3A) << status;
    EXPECT_EQ(shownText(run), goldenText(openingScreen)) << "the screen as it was";
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

TEST(Wine, AWholeRunLeavesTheConsoleAsItWas) {
    std::string result = resultPath("whole-run.txt");
    VtSession run(wine, wineOptions(driverPath(), {result, "wait:Press any key...",
                                                   "key:13,28,13,0", "wait:Detected VGA",
                                                   "key:0x41,30,97,0", "--", windowsPath(exe)}));
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_EQ(line(report, "exit "), "00000000") << report;
    EXPECT_EQ(line(report, "after: "), line(report, "before: ")) << report;
}

// Wine's terminal console keeps the size the terminal had at its start, so
// the console is resized from within: made too small, the window says so;
// made large again, the screen comes back and the program goes on.
TEST(Wine, TheScreenFollowsTheConsolesSize) {
    std::string result = resultPath("resize.txt");
    VtSession run(wine, wineOptions(driverPath(),
                                    {result, "wait:Press any key...", "size:60,20",
                                     "wait:this window is 60 × 20", "size:70,22",
                                     "wait:this window is 70 × 22", "size:80,25",
                                     "wait:Press any key...", "key:13,28,13,0", "wait:Detected VGA",
                                     "key:13,28,13,0", "--", windowsPath(exe)}));
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    EXPECT_EQ(line(report, "exit "), "00000000") << report;
}

// A crash hands the console back too, and Windows' status for it stays.
TEST(Wine, ACrashLeavesTheConsoleAsItWas) {
    std::string result = resultPath("crash.txt");
    VtSession run(wine, wineOptions(driverPath(),
                                    {result, "--", windowsPath(helpers + "/windows_seams_test.exe"),
                                     "crash"}));
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_EQ(line(report, "exit "), "c0000005") << report; // an access violation
    EXPECT_NE(line(report, "before: "), "");
    EXPECT_EQ(line(report, "after: "), line(report, "before: ")) << report;
}

// Linux's plain text in code page 437 with Windows' line ends.
std::string asWindowsText(const std::string& utf8, const char* codePage) {
    iconv_t cd = iconv_open(codePage, "UTF-8");
    std::string in = utf8, out(utf8.size() * 2 + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size(), room = out.size();
    iconv(cd, &from, &left, &to, &room);
    iconv_close(cd);
    out.resize(out.size() - room);
    std::string crlf;
    for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// The Linux program's plain text with its report, the only screen that
// depends on what each finds, replaced by the one Wine's display gives.
std::string linuxTextWithWineReport(const std::string& linuxText) {
    std::string screens[3];
    size_t at = 0;
    for (int s = 0; s < 3; ++s) {
        size_t end = at;
        for (int row = 0; row < 25 && end != std::string::npos; ++row)
            end = linuxText.find('\n', end) + 1;
        screens[s] = linuxText.substr(at, end - at);
        at = end;
    }
    return screens[0] + goldenText(wineReport) + screens[2];
}

TEST(Wine, PipedTextIsTheLinuxProgramsInCodePage437) {
    PipedRun linux = runPiped(ADAPTIX_PATH, {}, {"TERM=xterm", "LANG=C.UTF-8"}, "xx");
    ASSERT_EQ(exitCode(linux.status), 0);
    PipedRun windows = runPiped(wine, wineArgs(exe), wineEnv(), "xx", 30000);
    ASSERT_EQ(exitCode(windows.status), 0);
    EXPECT_EQ(windows.output, asWindowsText(linuxTextWithWineReport(linux.output), "CP437"));
}

// Input at its end reads as Escape: at the print prompt, the printing is cancelled.
TEST(Wine, PipedInputAtItsEndCancelsThePrinting) {
    PipedRun windows = runPiped(wine, wineArgs(exe, {"print"}), wineEnv(), "", 30000);
    ASSERT_EQ(exitCode(windows.status), 0);
    std::string expected = goldenText(printPromptScreen) + goldenText(printCanceledScreen);
    EXPECT_EQ(windows.output, asWindowsText(expected, "CP437"));
}

// Frames as + - | = where the code page has none (Windows-1252's case).
std::string asciiFrames(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c != 0xE2 || i + 2 >= utf8.size()) {
            out += utf8[i];
            continue;
        }
        unsigned cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
        i += 2;
        out += cp == 0x2500 ? '-' : cp == 0x2550 ? '=' : cp == 0x2502 || cp == 0x2551 ? '|' : '+';
    }
    return out;
}

// Output to a file from a console whose output code page is set: the text
// in that code page.
struct CodePageCase {
    const char* codePage;
    std::string (*expected)(const std::string& linuxText);
};

class WineTextCodePage : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(WineTextCodePage, IsTheConsoles) {
    std::string name = GetParam().codePage;
    std::string result = resultPath("cp" + name + ".txt");
    std::string text = resultPath("cp" + name + "-screens.txt");
    VtOptions options = wineOptions(driverPath(), {result, "cp:" + name, "--", windowsPath(exe)});
    options.stdinBytes = "xx";
    options.stdoutPath = text;
    VtSession run(wine, options);
    int status = run.waitExit(30000);
    std::string report = fileBytes(result);
    EXPECT_EQ(exitCode(status), 0) << report;
    EXPECT_EQ(report.find("FAIL"), std::string::npos) << report;
    PipedRun linux = runPiped(ADAPTIX_PATH, {}, {"TERM=xterm", "LANG=C.UTF-8"}, "xx");
    EXPECT_EQ(fileBytes(text), GetParam().expected(linuxTextWithWineReport(linux.output)));
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, WineTextCodePage,
    ::testing::Values(
        CodePageCase{"65001", [](const std::string& t) { return asWindowsText(t, "UTF-8"); }},
        CodePageCase{"1252",
                     [](const std::string& t) { return asWindowsText(asciiFrames(t), "UTF-8"); }}),
    [](const auto& info) { return std::string("cp") + info.param.codePage; });

std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// The version resource holds `key` with `value`: both UTF-16 and ended by
// a NUL, the value after the key's padding to a 32-bit boundary.
bool hasVersionString(const std::string& bytes, const std::string& key, const std::string& value) {
    std::string k = utf16(key) + std::string(2, '\0'), v = utf16(value) + std::string(2, '\0');
    size_t at = bytes.find(k);
    return at != std::string::npos && bytes.find(v, at + k.size()) <= at + k.size() + 2;
}

TEST(WindowsProgram, IsSmallStaticX8664WithItsVersion) {
    std::string headers = shellOutput(MINGW_OBJDUMP " -p '" + exe + "'");
    EXPECT_NE(headers.find("file format pei-x86-64"), std::string::npos) << headers;
    EXPECT_NE(headers.find("(Windows CUI)"), std::string::npos) << "a console program";
    // Only Windows' own DLLs: no C++ run time, libgcc or threads library.
    const std::set<std::string> windowsOwn = {"kernel32.dll", "user32.dll",   "winspool.drv",
                                              "msvcrt.dll",   "advapi32.dll", "gdi32.dll"};
    std::vector<std::string> imports;
    for (size_t at = headers.find("DLL Name: "); at != std::string::npos;
         at = headers.find("DLL Name: ", at + 1)) {
        std::string name = headers.substr(at + 10, headers.find('\n', at) - at - 10);
        for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        imports.push_back(name);
        EXPECT_TRUE(windowsOwn.count(name)) << name << " is not one of Windows' own DLLs";
    }
    EXPECT_NE(std::find(imports.begin(), imports.end(), "kernel32.dll"), imports.end());
    std::string bytes = fileBytes(exe);
    std::cout << "adaptix.exe: " << bytes.size() << " bytes, imports";
    for (const auto& name : imports) std::cout << " " << name;
    std::cout << "\n";
    RecordProperty("adaptix_exe_bytes", static_cast<int>(bytes.size()));
    EXPECT_LE(bytes.size(), 64u * 1024);
    EXPECT_NE(shellOutput(MINGW_NM " '" + exe + "' 2>&1").find("no symbols"), std::string::npos);
    // What Explorer's Properties shows.
    EXPECT_NE(bytes.find(utf16("VS_VERSION_INFO")), std::string::npos);
    EXPECT_TRUE(hasVersionString(bytes, "ProductName", "ADAPTIX"));
    EXPECT_TRUE(hasVersionString(bytes, "ProductVersion", "2.0"));
    EXPECT_TRUE(hasVersionString(bytes, "FileDescription", "ADAPTIX - Video Adapter Identifier"));
    EXPECT_TRUE(hasVersionString(bytes, "OriginalFilename", "ADAPTIX.EXE"));
}

// The zip as Windows users get it: the program as built, and its texts
// with Windows' line ends.
TEST(WindowsProgram, ZipHoldsTheProgramAndItsTextsInCrLf) {
    std::string dir = resultPath("zip");
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cd '" + dir + "' && '" +
                      CMAKE_COMMAND + "' -E tar xf '" + ADAPTIX_WINDOWS_ZIP + "'")
                         .c_str()),
              0);
    EXPECT_EQ(shellOutput("cd '" + dir + "' && ls"), "ADAPTIX.EXE\nLICENSE.TXT\nREADME.TXT\n");
    EXPECT_TRUE(fileBytes(dir + "/ADAPTIX.EXE") == fileBytes(exe)) << "the program as built";
    for (const char* text : {"README.TXT", "LICENSE.TXT"}) {
        std::string bytes = fileBytes(dir + "/" + text);
        ASSERT_FALSE(bytes.empty()) << text;
        int bare = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            bare += bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        EXPECT_EQ(bare, 0) << text << ": line ends without CR";
    }
    std::string readme = fileBytes(dir + "/README.TXT");
    EXPECT_NE(readme.find("ADAPTIX PRINT"), std::string::npos);
    EXPECT_NE(fileBytes(dir + "/LICENSE.TXT").find("mingw-w64"), std::string::npos)
        << "the run time linked in, and its licence";
}

} // namespace
