// `adaptix PRINT`, the real program in a pseudo-terminal behind libvterm,
// printing to a real cupsd: the four print screens cell by cell, the bytes
// that reach the printer, and every way the printer is not ready.
#include "tests/print/cups_server.h"
#include "tests/terminal/vt_harness.h"
#include "tests/unit/order_screens.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <string>
#include <sys/wait.h>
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

// The terminal shows the golden screen: its text, its backgrounds, and
// bright white text everywhere.
void expectScreen(const VtSession& run, const Golden& s) {
    std::string text = run.text(), colours;
    // text() drops trailing blank rows; the screen has all 25.
    int lines = 0;
    for (char c : text) lines += c == '\n';
    for (; lines < 25; ++lines) text += "\n";
    EXPECT_EQ(text, goldenText(s));
    int notWhite = 0;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            colours += letter(run.bg(r, c));
            notWhite += run.fg(r, c) != 15;
        }
        colours += "\n";
    }
    EXPECT_EQ(colours, goldenColours(s));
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
// CR LF, the last with a form feed before its line end.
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
    for (const std::string& row : rows) bytes += row + "\r\n";
    return bytes;
}

VtOptions options(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    VtOptions o;
    o.args = args;
    o.env = env;
    return o;
}

int newestJob() {
    int id = 0;
    for (const auto& job : cups->jobs()) id = std::max(id, job.id);
    return id;
}

class PrintProgram : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* queue : {"form", "stopped", "rejecting"}) cups->addQueue(queue);
        EXPECT_EQ(cups->command("cupsdisable stopped"), 0);
        EXPECT_EQ(cups->command("cupsreject rejecting"), 0);
    }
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
    int job = newestJob();
    EXPECT_EQ(cups->waitJobEnded(job, 5000), IPP_JSTATE_COMPLETED);
    const std::string bytes = readFile(cups->capturePath("form"));
    const std::string form = expectedForm();
    EXPECT_EQ(form.size(), 2021u); // 1900 characters, the form feed, 60 line ends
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
    EXPECT_EQ(cups->waitJobEnded(newestJob(), 5000), IPP_JSTATE_CANCELED);
    EXPECT_EQ(readFile(cups->capturePath("form")), "");
}

struct NotReadyCase {
    const char* name;
    std::vector<std::string> env;
    std::vector<const char*> setUp; // CUPS commands first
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
    expectScreen(run, printerNotReadyScreen);
    EXPECT_LT(ms, 900) << "from Enter to the not-ready box and the end";
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_EQ(newJobs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Printer, NotReady,
    testing::Values(NotReadyCase{"ServerStopped", {}, {}},
                    NotReadyCase{"QueueStopped", {"LPDEST=stopped"}, {}},
                    NotReadyCase{"QueueRejectingJobs", {"LPDEST=rejecting"}, {}},
                    // Deleting the default queue leaves the server without one.
                    NotReadyCase{"NoDefaultDestination",
                                 {"LANG=C.UTF-8"},
                                 {"lpadmin -p doomed -E -v file:/dev/null", "lpadmin -d doomed",
                                  "lpadmin -x doomed"}}),
    [](const auto& info) { return info.param.name; });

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

// The report path pays nothing for printing: the program is static, with no
// loader to bring libcups in, and carries no code of libcups's own.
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
        EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_DYNAMIC)) << "shared libraries";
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
