// `cmake --install` into a temporary prefix: the files it puts there, and
// the installed `bin/adaptix PRINT` in a pseudo-terminal reaching a private
// cupsd through the installed print program, which is not next to it.
#include "tests/print/cups_server.h"
#include "tests/terminal/vt_harness.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string prefix; // the temporary install prefix

bool showsNotReady(const VtSession& run) {
    return run.text().find("Printer not ready.. please correct and rerun") != std::string::npos;
}

class Installed : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/adaptix-install.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        prefix = std::string(dir) + "/usr";
        std::string command = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR +
                              "' --prefix '" + prefix + "' >'" + dir + "/install.log' 2>&1";
        int status = system(command.c_str());
        ASSERT_EQ(status, 0) << readFile(std::string(dir) + "/install.log");
        cups->addQueue("form");
        ASSERT_EQ(cups->command("lpadmin -d form"), 0);
    }
    static void TearDownTestSuite() {
        if (!prefix.empty()) fs::remove_all(fs::path(prefix).parent_path());
    }

    // A user of the test server, as the fixture's environment makes one.
    static VtOptions printRun() {
        VtOptions o;
        o.args = {"PRINT"};
        o.env = {"TERM=xterm-256color", "LANG=C.UTF-8", "CUPS_SERVER=" + cups->socket(),
                 "HOME=" + cups->dir() + "/home", "CUPS_SERVERROOT=" + cups->dir() + "/client"};
        return o;
    }
};

TEST_F(Installed, EveryFileInItsPlaceWithItsMode) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_directory()) continue;
        struct stat st;
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        char mode[8];
        snprintf(mode, sizeof mode, "%03o", st.st_mode & 0777);
        found.push_back(fs::relative(entry.path(), prefix).string() + " " + mode);
    }
    std::sort(found.begin(), found.end());
    // Debian's package-checker notes go into the .deb only.
    const std::vector<std::string> expected = {
        "bin/adaptix 755",
        "libexec/adaptix/adaptix-print 755",
        "share/adaptix/ADAPTIX.COM 644",
        "share/doc/adaptix/README 644",
        "share/doc/adaptix/changelog.gz 644",
        "share/doc/adaptix/copyright 644",
        "share/man/man1/adaptix.1.gz 644",
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(readFile(prefix + "/share/adaptix/ADAPTIX.COM"),
              readFile(std::string(BUILD_DIR) + "/ADAPTIX.COM"));
}

TEST_F(Installed, PrintReachesTheServerThroughTheInstalledPrintProgram) {
    remove(cups->capturePath("form").c_str());
    size_t jobsBefore = cups->jobs().size();
    VtSession run(prefix + "/bin/adaptix", printRun());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    int status = run.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(showsNotReady(run));
    auto jobs = cups->jobs();
    ASSERT_EQ(jobs.size(), jobsBefore + 1);
    int job = 0;
    for (const auto& j : jobs) job = std::max(job, j.id);
    EXPECT_EQ(cups->waitJobEnded(job, 5000), IPP_JSTATE_COMPLETED);
    // The whole form: 60 rows with CR LF but the last, which its form feed
    // ends.
    const std::string form = readFile(cups->capturePath("form"));
    EXPECT_EQ(form.size(), 2019u);
    EXPECT_EQ(std::count(form.begin(), form.end(), '\n'), 59);
    EXPECT_EQ(form.substr(0, 80), std::string(80, '='));
    EXPECT_EQ(form.substr(form.size() - 3), "==\f");
}

// Proof that the print program the installed program starts is the one in
// libexec: without it the printer is not ready.
TEST_F(Installed, WithoutItsPrintProgramThePrinterIsNotReady) {
    const std::string helper = prefix + "/libexec/adaptix/adaptix-print";
    ASSERT_EQ(rename(helper.c_str(), (helper + ".away").c_str()), 0);
    size_t jobsBefore = cups->jobs().size();
    VtSession run(prefix + "/bin/adaptix", printRun());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    int status = run.waitExit();
    EXPECT_EQ(rename((helper + ".away").c_str(), helper.c_str()), 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_TRUE(showsNotReady(run));
    EXPECT_EQ(cups->jobs().size(), jobsBefore);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    addCupsEnvironment();
    return RUN_ALL_TESTS();
}
