// `adaptix.exe PRINT` under Wine, printing to the print tests' private
// cupsd, which Wine's own CUPS support shows as Windows printers: the rows
// the printer gets, byte for byte the Linux program's, and queues that
// cannot print found before any row.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "tests/print/cups_server.h"
#include "tests/terminal/vt_harness.h"
#include "tests/unit/order_screens.h"
#include "tests/windows/wine.h"

namespace {

const std::string wine = WINE_PROGRAM;
const std::string exe = ADAPTIX_EXE;

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Wine run as a client of the private server, its default printer `queue`.
std::vector<std::string> clientEnv(const std::string& queue) {
    return wineEnv({"CUPS_SERVER=" + cups->socket(), "CUPS_SERVERROOT=" + cups->dir() + "/client",
                    "LPDEST=" + queue});
}

// Windows' default printer, as the user sets it: in the prefix's registry.
void makeDefault(const std::string& queue) {
    std::string device = queue + ",winspool,CUPS:" + queue;
    std::vector<std::string> args =
        wineArgs("reg", {"add", "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
                         "/v", "Device", "/d", device, "/f"});
    PipedRun run = runPiped(wine, args, clientEnv(queue), std::nullopt, 30000);
    ASSERT_EQ(exitCode(run.status), 0) << run.output;
}

class WinePrint : public testing::Test {
  protected:
    static void SetUpTestSuite() { cups->addFormQueues(); }
    void SetUp() override {
        remove(cups->capturePath("form").c_str());
        jobsBefore = static_cast<int>(cups->jobs().size());
    }
    int newJobs() const { return static_cast<int>(cups->jobs().size()) - jobsBefore; }

    int jobsBefore = 0;
};

TEST_F(WinePrint, EnterPrintsTheFormAsTheLinuxProgramDoes) {
    // What the Linux program gives the same queue: its own tests hold it
    // to the form, row by row.
    {
        VtOptions options;
        options.args = {"PRINT"};
        options.env = {"TERM=xterm-256color",
                       "LANG=C.UTF-8",
                       "CUPS_SERVER=" + cups->socket(),
                       "HOME=" + cups->dir() + "/home",
                       "CUPS_SERVERROOT=" + cups->dir() + "/client",
                       "LPDEST=form"};
        VtSession run(ADAPTIX_PATH, options);
        ASSERT_TRUE(run.waitForKeyWait());
        typeKeys(run, "\r");
        ASSERT_EQ(exitCode(run.waitExit()), 0);
        ASSERT_EQ(cups->waitJobEnded(cups->newestJob(), 5000), IPP_JSTATE_COMPLETED);
    }
    const std::string linuxForm = readFile(cups->capturePath("form"));
    ASSERT_EQ(linuxForm.size(), 2019u); // 1900 characters, the form feed, 59 line ends
    remove(cups->capturePath("form").c_str());
    jobsBefore = static_cast<int>(cups->jobs().size());

    makeDefault("form");
    VtSession run(wine, wineOptions(exe, {"PRINT"}, clientEnv("form")));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, printPromptScreen); }))
        << shownText(run);
    typeKeys(run, "\r");
    int status = run.waitExit(30000);
    EXPECT_EQ(exitCode(status), 0) << status;
    EXPECT_EQ(shownText(run), goldenText(printingScreen)) << "nothing said: the job went";
    ASSERT_EQ(newJobs(), 1);
    int job = cups->newestJob();
    EXPECT_EQ(cups->waitJobEnded(job, 10000), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(readFile(cups->capturePath("form")), linuxForm);
}

// A key waiting from the first row stops the printing before it begins:
// no row is sent, and no empty job is left.
TEST_F(WinePrint, AKeyWaitingFromTheFirstRowLeavesNoJob) {
    makeDefault("form");
    VtSession run(wine, wineOptions(exe, {"PRINT"}, clientEnv("form")));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, printPromptScreen); }))
        << shownText(run);
    typeKeys(run, "\rx");
    int status = run.waitExit(30000);
    EXPECT_EQ(exitCode(status), 0) << status;
    EXPECT_EQ(shownText(run), goldenText(printingScreen));
    EXPECT_EQ(newJobs(), 0);
}

// A printer set to work offline is found before the first row: the
// program says so on its screen and, once the console is handed back, on
// standard error; no job is left. (Wine shows every CUPS queue as ready,
// stopped or rejecting alike: its offline setting is Windows' own.)
TEST_F(WinePrint, APrinterWorkingOfflineIsNotReady) {
    makeDefault("form");
    std::string setup = std::string(WINE_HELPERS) + "/printer_setup.exe";
    PipedRun offline = runPiped(wine, wineArgs(setup, {"form", "offline"}), clientEnv("form"),
                                std::nullopt, 30000);
    ASSERT_EQ(exitCode(offline.status), 0);
    VtSession run(wine, wineOptions(exe, {"PRINT"}, clientEnv("form")));
    bool prompted = waitUntil(run, [&] { return showsGolden(run, printPromptScreen); });
    typeKeys(run, "\r");
    int status = run.waitExit(30000);
    PipedRun online =
        runPiped(wine, wineArgs(setup, {"form", "online"}), clientEnv("form"), std::nullopt, 30000);
    EXPECT_EQ(exitCode(online.status), 0);
    ASSERT_TRUE(prompted) << "status " << status << ":\n" << run.text();
    EXPECT_EQ(exitCode(status), 0) << status;
    std::string golden = goldenText(printerNotReadyScreen);
    size_t rows = 0; // the screen's rows down to the box's last
    for (int n = 0; n < 16; ++n) rows = golden.find('\n', rows) + 1;
    EXPECT_EQ(shownText(run).substr(0, rows), golden.substr(0, rows));
    EXPECT_NE(run.text().find("adaptix: printer form is set to work offline"), std::string::npos)
        << run.text();
    EXPECT_EQ(newJobs(), 0);
}

// A queue that takes no jobs is known only once the job has been handed
// over, at its end: said on standard error under the last screen, and no
// job is left.
TEST_F(WinePrint, AJobRefusedAtItsEndIsSaidOnceTheConsoleIsBack) {
    makeDefault("rejecting");
    VtSession run(wine, wineOptions(exe, {"PRINT"}, clientEnv("rejecting")));
    ASSERT_TRUE(waitUntil(run, [&] { return showsGolden(run, printPromptScreen); }))
        << shownText(run);
    typeKeys(run, "\r");
    int status = run.waitExit(30000);
    EXPECT_EQ(exitCode(status), 0) << status;
    std::string golden = goldenText(printingScreen);
    EXPECT_EQ(shownText(run).substr(0, golden.find("╚")), golden.substr(0, golden.find("╚")));
    std::string text = run.text();
    size_t words = text.find("adaptix: printer rejecting did not take the job");
    EXPECT_NE(words, std::string::npos) << text;
    EXPECT_GT(words, text.find("╚")) << "under the last screen";
    EXPECT_EQ(newJobs(), 0);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    addCupsEnvironment();
    return RUN_ALL_TESTS();
}
