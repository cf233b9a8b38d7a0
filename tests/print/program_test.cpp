// `adaptix PRINT`, the real program in a pseudo-terminal behind libvterm,
// printing to a real cupsd: the four print screens cell by cell, the bytes
// that reach the printer, and every way the printer is not ready.
#include "tests/print/cups_server.h"
#include "tests/shell_output.h"
#include "tests/terminal/vt_harness.h"
#include "tests/unit/order_screens.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string program = ADAPTIX_PATH;

char letter(int ansi) {
    switch (ansi) {
    case 1:
        return 'R';
    case 2:
        return 'G';
    case 4:
        return 'B';
    case 6:
        return 'C';
    default:
        return '?';
    }
}

// The first `rows` lines of `text`.
std::string firstLines(const std::string& text, int rows) {
    size_t at = 0;
    for (int i = 0; i < rows && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return at == std::string::npos || at == 0 ? text : text.substr(0, at);
}

// The terminal shows the golden screen: its text, its backgrounds, and
// bright white text everywhere; in its first `rows` rows only, when what
// the program said on standard error follows it.
void expectScreen(const VtSession& run, const Golden& s, int rows = 25) {
    std::string text = run.text(), colours;
    // text() drops trailing blank rows; the screen has all 25.
    int lines = 0;
    for (char c : text) lines += c == '\n';
    for (; lines < 25; ++lines) text += "\n";
    EXPECT_EQ(firstLines(text, rows), firstLines(goldenText(s), rows));
    std::string golden = firstLines(goldenColours(s), rows);
    int notWhite = 0;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= 80; ++c) {
            colours += letter(run.bg(r, c));
            notWhite += run.fg(r, c) != 15;
        }
        colours += "\n";
    }
    EXPECT_EQ(colours, golden);
    EXPECT_EQ(notWhite, 0) << "all text is bright white";
}

// The environment of a user of the test server, plus `extra`.
std::vector<std::string> clientEnv(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {
        "TERM=xterm-256color", "LANG=C.UTF-8", "CUPS_SERVER=" + cups->socket(),
        "HOME=" + cups->dir() + "/home", "CUPS_SERVERROOT=" + cups->dir() + "/client"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The order form as the printer must receive it: 60 rows, each ended by
// CR LF but the last, which the form feed ends (a line end after it would
// start another sheet).
std::string expectedForm() {
    auto s = [](int n, char c = ' ') { return std::string(n, c); };
    const std::string rows[60] = {
        s(80, '='),
        "Enclosed is the $5.00 Payment for the ShareWare Program \"ADAPTIX 2.0\",",
        "by Quillmere:",
        s(3) + s(6, '-') + " fill in below if you would like to be on our mailing list " +
            s(6, '-'),
        "",
        "Name",
        s(4) + s(73, '-'),
        "Address",
        s(8) + s(69, '-'),
        "",
        s(77, '-'),
        "City",
        s(4) + s(73, '-'),
        "State" + s(39) + "Zip",
        s(5) + s(38, '-') + s(5) + s(29, '-'),
        "Telephone",
        s(9) + s(68, '-'),
        "Where did you get \"ADAPTIX\" ?",
        s(29) + s(48, '-'),
        s(33) + "FOLD HERE FIRST",
        s(80, '='),
        s(63) + "Put Stamp Here",
        s(63) + "The Post Office",
        s(63) + "will not Deliver",
        s(65) + "mail without",
        s(67) + "postage",
        "",
        "",
        "",
        s(28) + "Quillmere",
        s(28) + "1 Imaginary Lane",
        s(28) + "Anytown, ZZ",
        s(28) + "00000",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        s(80, '='),
        s(32) + "FOLD HERE LAST",
        "",
        "",
        "",
        "",
        "",
        s(27) + "FOLD THIS AS THE BACK SIDE",
        "",
        "",
        "",
        s(35) + "THANK YOU!",
        "",
        "",
        "",
        "",
        "",
        s(24) + "TAPE OR STAPLE HERE AND ON EDGES",
        s(78, '=') + "\f",
    };
    std::string bytes;
    for (const std::string& row : rows)
        bytes += row + (!row.empty() && row.back() == '\f' ? "" : "\r\n");
    return bytes;
}

VtOptions options(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    VtOptions o;
    o.args = args;
    o.env = env;
    return o;
}

class PrintProgram : public testing::Test {
  protected:
    static void SetUpTestSuite() { cups->addFormQueues(); }
    void SetUp() override {
        ASSERT_EQ(cups->command("lpadmin -d form"), 0);
        remove(cups->capturePath("form").c_str());
        jobsBefore = static_cast<int>(cups->jobs().size());
    }
    int newJobs() const { return static_cast<int>(cups->jobs().size()) - jobsBefore; }

    int jobsBefore = 0;
};

TEST_F(PrintProgram, PromptThenEscapeCancelsWithoutAJob) {
    VtSession run(program, options({"PRINT"}, clientEnv()));
    ASSERT_TRUE(run.waitForKeyWait());
    expectScreen(run, printPromptScreen);
    EXPECT_EQ(run.cursorRow(), 5); // placed by the two blank rows under the box
    EXPECT_EQ(run.cursorCol(), 4);
    run.send("\x1b");
    int status = run.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectScreen(run, printCanceledScreen);
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_EQ(newJobs(), 0);
}

TEST_F(PrintProgram, EnterPrintsTheWholeFormAsOneJob) {
    VtSession run(program, options({"PRINT"}, clientEnv()));
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    int status = run.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectScreen(run, printingScreen); // stays up to the end
    EXPECT_EQ(run.stty(), run.sttyBefore());
    ASSERT_EQ(newJobs(), 1);
    int job = cups->newestJob();
    EXPECT_EQ(cups->waitJobEnded(job, 5000), IPP_JSTATE_COMPLETED);
    const std::string bytes = readFile(cups->capturePath("form"));
    const std::string form = expectedForm();
    EXPECT_EQ(form.size(), 2019u); // 1900 characters, the form feed, 59 line ends
    EXPECT_EQ(bytes.size(), form.size());
    EXPECT_EQ(bytes, form);
    EXPECT_EQ(readFile(cups->capturePath("form") + ".type"), "text/plain\n");
}

// The key typed with Enter is waiting before the first row: the printer is
// opened and not a row is sent, and the empty job does not stay queued.
TEST_F(PrintProgram, AKeyWaitingFromTheFirstRowSendsNothing) {
    VtSession run(program, options({"PRINT"}, clientEnv()));
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\rx");
    int status = run.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expectScreen(run, printingScreen);
    ASSERT_EQ(newJobs(), 1);
    EXPECT_EQ(cups->waitJobEnded(cups->newestJob(), 5000), IPP_JSTATE_CANCELED);
    EXPECT_EQ(readFile(cups->capturePath("form")), "");
}

// What the rows under the screen say, wrapped lines joined.
std::string under(const VtSession& run, int fromRow) {
    std::string said;
    for (int r = fromRow; r <= 25; ++r) said += run.row(r);
    return said;
}

struct NotReadyCase {
    const char* name;
    std::vector<std::string> env;
    std::vector<const char*> setUp; // CUPS commands first
    const char* why;                // on standard error, under the screen
};

void PrintTo(const NotReadyCase& c, std::ostream* os) {
    *os << c.name;
}

class NotReady : public PrintProgram, public testing::WithParamInterface<NotReadyCase> {};

TEST_P(NotReady, ShowsTheNotReadyBoxAtOnce) {
    const NotReadyCase& c = GetParam();
    std::vector<std::string> env = c.env;
    CupsServer gone; // a server that has died: its socket is left, dead
    if (env.empty()) {
        std::string error;
        ASSERT_TRUE(gone.start(&error)) << error;
        gone.kill();
        env.push_back("CUPS_SERVER=" + gone.socket());
    }
    for (const char* command : c.setUp) ASSERT_EQ(cups->command(command), 0) << command;
    std::vector<std::string> full = clientEnv();
    for (const std::string& e : env)
        if (e.rfind("CUPS_SERVER=", 0) == 0)
            full[2] = e;
        else
            full.push_back(e);

    VtSession run(program, options({"PRINT"}, full));
    ASSERT_TRUE(run.waitForKeyWait());
    auto enter = std::chrono::steady_clock::now();
    run.send("\r");
    int status = run.waitExit();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - enter)
                  .count();
    gone.stop();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The screen down to the box's last row, then why, where the shell's
    // prompt would follow.
    expectScreen(run, printerNotReadyScreen, 16);
    std::string why = c.why;
    size_t at = why.find("SERVER");
    if (at != std::string::npos) why.replace(at, 6, gone.socket());
    EXPECT_NE(under(run, 17).find(why), std::string::npos) << under(run, 17);
    EXPECT_LT(ms, 900) << "from Enter to the not-ready box and the end";
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_EQ(newJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Printer, NotReady,
    testing::Values(
        NotReadyCase{"ServerStopped",
                     {},
                     {},
                     "adaptix: no print server answers at SERVER: Connection refused"},
        NotReadyCase{"QueueStopped", {"LPDEST=stopped"}, {}, "adaptix: printer stopped is stopped"},
        NotReadyCase{"QueueRejectingJobs",
                     {"LPDEST=rejecting"},
                     {},
                     "adaptix: printer rejecting is not accepting jobs"},
        // Deleting the default queue leaves the server without one.
        NotReadyCase{
            "NoDefaultDestination",
            {"LANG=C.UTF-8"},
            {"lpadmin -p doomed -E -v file:/dev/null", "lpadmin -d doomed", "lpadmin -x doomed"},
            "adaptix: no default printer on "}),
    [](const auto& info) { return info.param.name; });

// Too few processes or descriptors for the print program: the printer is
// not ready, and why is told all the same, also where not even the file in
// memory that keeps the words for the end can be made.
TEST_F(PrintProgram, TooFewProcessesOrDescriptorsAreToldOf) {
    // Processes are limited for a user, never for root: as root, the
    // program runs as nobody, from a copy nobody may run (the build tree
    // can be in root's own home).
    std::vector<std::string> asUser;
    std::string userProgram = program;
    char copies[] = "/tmp/adaptix-nobody-XXXXXX";
    if (geteuid() == 0) {
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        ASSERT_NE(mkdtemp(copies), nullptr);
        ASSERT_EQ(chmod(copies, 0755), 0);
        std::string dir = program.substr(0, program.rfind('/'));
        userProgram = std::string(copies) + "/adaptix";
        std::string copy = "cp '" + program + "' '" + dir + "/adaptix-print' " + copies +
                           " && chmod 755 " + copies + "/*";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    struct Case {
        std::vector<std::string> limit;
        bool asUser;
        const char* why;
        const char* alsoWhy;
    } cases[] = {
        {{"--nofile=3"}, false, "Too many open files", "No file descriptors available"},
        {{"--nofile=4"}, false, "Too many open files", "No file descriptors available"},
        {{"--nofile=5"}, false, "Too many open files", "No file descriptors available"},
        {{"--nofile=6"}, false, "Too many open files", "No file descriptors available"},
        {{"--nofile=7"}, false, "Too many open files", "No file descriptors available"},
        {{"--nproc=0"}, true, "Resource temporarily unavailable", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit[0]);
#ifdef ADAPTIX_SANITIZED
        // Linked dynamically, the program needs descriptors to load its
        // libraries (as many more as its caller left open), so the static
        // builds alone can be held to so few; and the leak check at its end
        // needs a process of its own.
        if (c.limit[0].rfind("--nofile", 0) == 0) continue;
        std::vector<std::string> env = clientEnv({"ASAN_OPTIONS=detect_leaks=0"});
#else
        std::vector<std::string> env = clientEnv();
#endif
        std::vector<std::string> command = c.asUser ? asUser : std::vector<std::string>{};
        command.push_back("/usr/bin/prlimit");
        command.insert(command.end(), c.limit.begin(), c.limit.end());
        command.insert(command.end(), {"--", c.asUser ? userProgram : program, "PRINT"});
        VtOptions o = options({command.begin() + 1, command.end()}, env);
        VtSession run(command[0], o);
        ASSERT_TRUE(run.waitForKeyWait()) << run.text();
        run.send("\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expectScreen(run, printerNotReadyScreen, 16);
        std::string said = under(run, 17);
        EXPECT_NE(said.find("adaptix: cannot start the print program "), std::string::npos) << said;
        // In the words of the program's C library.
        EXPECT_TRUE(said.find(c.why) != std::string::npos ||
                    (c.alsoWhy && said.find(c.alsoWhy) != std::string::npos))
            << said;
    }
    EXPECT_EQ(newJobs(), 0);
    if (geteuid() == 0) std::system(("rm -rf " + std::string(copies)).c_str());
}

// The text of a PDF's pages, as pdftotext lays it out; and its page
// count and size from pdfinfo ("Pages: 1", "Page size: 612 x 792 pts").
std::string pdfInfo(const std::string& pdf, const std::string& field) {
    std::string info = shellOutput("pdfinfo '" + pdf + "' 2>&1");
    size_t at = info.find(field + ":");
    if (at == std::string::npos) return "(no " + field + ") " + info;
    size_t start = info.find_first_not_of(' ', at + field.size() + 1);
    return info.substr(start, info.find('\n', start) - start);
}

// The form's rows as the printer should show them: each without its line
// end and trailing blanks, the form feed gone.
std::vector<std::string> formRows() {
    std::vector<std::string> rows;
    std::string form = expectedForm();
    for (size_t at = 0; at < form.size();) {
        size_t end = form.find("\r\n", at);
        if (end == std::string::npos) end = form.size();
        std::string row = form.substr(at, end - at);
        if (!row.empty() && row.back() == '\f') row.pop_back();
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
        at = end + 2;
    }
    return rows;
}

// The filters embed the monospace font and write its glyph numbers, with
// no map back to characters, so pdftotext shows glyph n as character n.
// The font's own cmap gives the map back: character for each glyph
// number, for printable ASCII. (Glyph 32, which pdftotext cannot tell from
// a blank, is left out.)
std::map<uint32_t, char> glyphOrder(const std::string& fontFile) {
    std::map<uint32_t, char> chars;
    std::string f = readFile(fontFile);
    auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 <= f.size() ? (uint8_t(f[at]) << 8 | uint8_t(f[at + 1])) : 0;
    };
    auto u32 = [&](size_t at) -> uint32_t { return u16(at) << 16 | u16(at + 2); };
    size_t cmap = 0;
    for (uint32_t i = 0, n = u16(4); i < n; ++i)
        if (f.compare(12 + 16 * i, 4, "cmap") == 0) cmap = u32(12 + 16 * i + 8);
    if (!cmap) return chars;
    size_t table = 0;
    for (uint32_t i = 0, n = u16(cmap + 2); i < n; ++i) {
        size_t at = cmap + 4 + 8 * i;
        if (((u16(at) == 3 && u16(at + 2) == 1) || u16(at) == 0) && u16(cmap + u32(at + 4)) == 4)
            table = cmap + u32(at + 4);
    }
    if (!table) return chars;
    uint32_t segments = u16(table + 6) / 2;
    size_t ends = table + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
           ranges = deltas + 2 * segments;
    for (uint32_t c = 33; c < 127; ++c)
        for (uint32_t s = 0; s < segments; ++s) {
            if (u16(ends + 2 * s) < c) continue;
            uint32_t start = u16(starts + 2 * s), delta = u16(deltas + 2 * s),
                     range = u16(ranges + 2 * s);
            if (start > c) break;
            uint32_t glyph =
                range == 0 ? (c + delta) & 0xFFFF : u16(ranges + 2 * s + range + 2 * (c - start));
            if (range != 0 && glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            if (glyph != 32) chars[glyph] = static_cast<char>(c);
            break;
        }
    chars[3] = ' '; // the font's space, as every TrueType font has it
    return chars;
}

// Page 1's rows as pdftotext lays them out, each glyph read back as its
// character (a blank where the layout has one), trailing blanks dropped.
std::vector<std::string> pageRows(const std::string& pdf) {
    std::string font = shellOutput("fc-match -f '%{file}' monospace");
    std::map<uint32_t, char> chars = glyphOrder(font);
    EXPECT_GT(chars.size(), 90u) << "no cmap in " << font;
    std::string text = shellOutput("pdftotext -layout -f 1 -l 1 '" + pdf + "' -");
    std::vector<std::string> rows(1);
    for (size_t i = 0; i < text.size();) {
        unsigned char b = text[i];
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
        i += n;
        if (cp == '\n') {
            rows.emplace_back();
        } else if (cp != '\f') {
            auto c = chars.find(cp);
            rows.back() += cp == ' ' ? ' ' : c != chars.end() ? c->second : '?';
        }
    }
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

// The rows that have text, each without its blanks at either end, and
// with '=' as a blank.
std::vector<std::string> textRows(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (std::string row : rows) {
        for (char& c : row)
            if (c == '=') c = ' ';
        size_t first = row.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        out.push_back(row.substr(first, row.find_last_not_of(' ') + 1 - first));
    }
    return out;
}

// Through CUPS's own filters (cups-filters), to a queue with their generic
// PDF printer: the form comes out as one page, on Letter and on A4, whose
// text is the form's 60 rows, and no second sheet.
TEST_F(PrintProgram, ThroughCupsFiltersTheFormIsOneSheetOnLetterAndA4) {
    const std::string ppd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";
    ASSERT_EQ(access(ppd.c_str(), R_OK), 0) << "cups-filters needed (tools/deps test)";
    const std::pair<const char*, const char*> sizes[] = {{"Letter", "612 x 792 pts"},
                                                         {"A4", "595 x 842 pts"}};
    for (auto [media, pageSize] : sizes) {
        SCOPED_TRACE(media);
        std::string queue = std::string("pdf-") + media;
        ASSERT_EQ(cups->command("lpadmin -p " + queue +
                                " -E -v capture:" + cups->capturePath(queue) + " -P " + ppd),
                  0);
        // The sheet as an administrator sets it, once the queue is there.
        ASSERT_EQ(cups->command("lpadmin -p " + queue + " -o PageSize=" + media), 0);
        ASSERT_EQ(cups->command("lpadmin -d " + queue), 0);
        VtSession run(program, options({"PRINT"}, clientEnv()));
        ASSERT_TRUE(run.waitForKeyWait());
        run.send("\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(cups->waitJobEnded(cups->newestJob(), 30000), IPP_JSTATE_COMPLETED)
            << readFile(cups->dir() + "/error_log");
        std::string pdf = cups->capturePath(queue);
        EXPECT_NE(readFile(pdf).find("%PDF-"), std::string::npos); // after the PPD's PJL
        EXPECT_EQ(pdfInfo(pdf, "Pages"), "1");
        EXPECT_EQ(pdfInfo(pdf, "Page size").substr(0, std::string(pageSize).size()), pageSize);
        // The page's text: the form's rows, in order. pdftotext's layout
        // keeps neither every blank row nor every leading blank, so rows
        // are compared without them; rows of '=' read as blank (glyphOrder).
        std::vector<std::string> rows = textRows(pageRows(pdf)), want = textRows(formRows());
        EXPECT_EQ(rows, want);
        EXPECT_EQ(want.size(), 30u); // of the 60 rows, those with text other than '='
    }
}

// Only the word PRINT, in any case, as the first argument.
TEST_F(PrintProgram, OnlyPrintInAnyCaseSelectsTheOrderForm) {
    struct Case {
        std::vector<std::string> args;
        bool form;
    } cases[] = {
        {{"PRINT"}, true},      {{"print"}, true},    {{"Print"}, true},   {{"pRiNt"}, true},
        {{"PRINT", "x"}, true}, {{"PRINTER"}, false}, {{"/PRINT"}, false}, {{"PRIN"}, false},
        {{""}, false},          {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : "'" + c.args[0] + "'");
        VtSession run(program, options(c.args, clientEnv()));
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_EQ(run.row(2).find("Turn your printer on") != std::string::npos, c.form);
        EXPECT_EQ(run.row(11).find("This program checks") != std::string::npos, !c.form);
    }
    EXPECT_EQ(newJobs(), 0);
}

// The report path pays nothing for printing: the program is static (as a
// static-pie, it has a dynamic section for its own relocation, and names
// no library in it), with no loader to bring libcups in, and carries no
// code of libcups's own.
TEST(PrintProgramBinary, HoldsNoCupsAndLoadsNothing) {
#ifdef ADAPTIX_SANITIZED
    GTEST_SKIP() << "the sanitizer build links the program dynamically";
#endif
    const std::string bytes = readFile(program);
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        ASSERT_LE(header.e_phoff + (i + 1) * sizeof segment, bytes.size());
        memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_INTERP)) << "a dynamic loader";
        if (segment.p_type != PT_DYNAMIC) continue;
        for (Elf64_Off at = segment.p_offset;
             at + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz;
             at += sizeof(Elf64_Dyn)) {
            ASSERT_LE(at + sizeof(Elf64_Dyn), bytes.size());
            Elf64_Dyn entry;
            memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            EXPECT_NE(entry.d_tag, static_cast<Elf64_Sxword>(DT_NEEDED)) << "a shared library";
        }
    }
    for (const char* name : {"libcups", "cupsCreateJob", "httpConnect2", "ipp://"})
        EXPECT_EQ(bytes.find(name), std::string::npos) << name;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    addCupsEnvironment();
    return RUN_ALL_TESTS();
}
