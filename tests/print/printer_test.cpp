// The printer back end of the Linux program (prnOpen, prnPrintLine and the
// job finished at exit) against a real cupsd. Each case runs in a forked
// process that opens the printer, writes rows and exits, as the program does.
#include "orderform/printer.h"
#include "tests/print/cups_server.h"
#include "tests/process_state.h"
#include "tests/safety_limit.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

// The printer's waits let the console answer signals; there is no console
// in these tests.
void platformShow() {}
// Nor a terminal to hand back: what went wrong is told through the real
// program (the print program tests).
void terminalAtExit(void (*)()) {}

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Outcome {
    bool opened = false;
    long openMs = -1;              // how long prnOpen took
    int exitStatus = -1;           // -1: killed by a signal or never ended
    long exitMs = -1;              // from the last row to the end of the process
    int newJobs = 0;               // jobs the server got during the run
    bool printProgramLeft = false; // still running when the process had ended
    long seen = 0;                 // what the interrupt found
    CupsServer::Job last;          // the newest of them, as it stood at the exit
};

struct PrintRun {
    std::vector<std::pair<const char*, const char*>> env; // value null: unset
    std::vector<const char*> rows;
    // Called in the printing process after this many rows, e.g. to kill
    // something under it; what it returns comes back as Outcome::seen.
    int interruptAfter = -1;
    std::function<long()> interrupt = nullptr;
    // Called here once the rows are written and the process is ending.
    std::function<void(pid_t)> whileExiting = nullptr;
};

// A running print program (adaptix-print) whose parent is this process;
// ended ones are reaped on the way.
pid_t printProgram() {
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string pid, comm;
        char state;
        pid_t parent;
        if (stat >> pid >> comm >> state >> parent && parent == getpid() &&
            comm == "(adaptix-print)") {
            if (state == 'Z')
                waitpid(std::stoi(pid), nullptr, 0);
            else
                found = std::stoi(pid);
        }
    }
    closedir(proc);
    return found;
}

Outcome runPrinter(const PrintRun& run) {
    int before = static_cast<int>(cups->jobs().size());
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // As the program starts: libcups in this test process ignores
        // SIGPIPE, the program must not rely on that.
        signal(SIGPIPE, SIG_DFL);
        for (auto [name, value] : run.env) value ? setenv(name, value, 1) : unsetenv(name);
        auto start = Clock::now();
        PrinterStream* printer = prnOpen("PRN");
        long times[3] = {printer != nullptr, msSince(start), 0};
        for (int i = 0; printer && i <= static_cast<int>(run.rows.size()); ++i) {
            if (i == run.interruptAfter) times[2] = run.interrupt();
            if (i < static_cast<int>(run.rows.size())) prnPrintLine(printer, run.rows[i]);
        }
        (void)!write(report[1], times, sizeof times);
        exit(0); // the program's normal end: finishes the job
    }
    close(report[1]);
    Outcome out;
    long times[3];
    if (read(report[0], times, sizeof times) == sizeof times) {
        out.opened = times[0];
        out.openMs = times[1];
        out.seen = times[2];
    }
    auto rowsDone = Clock::now();
    if (run.whileExiting) run.whileExiting(pid);
    int status;
    for (;;) { // bounded: a hang is a failure, not a stuck test
        if (waitpid(pid, &status, WNOHANG) == pid) {
            out.exitMs = msSince(rowsDone);
            if (WIFEXITED(status)) out.exitStatus = WEXITSTATUS(status);
            out.printProgramLeft = printProgram() > 0;
            break;
        }
        if (msSince(rowsDone) > 20000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(report[0]);
    std::vector<CupsServer::Job> jobs = cups->jobs();
    out.newJobs = static_cast<int>(jobs.size()) - before;
    for (const auto& job : jobs)
        if (job.id > out.last.id) out.last = job;
    return out;
}

// The printed bytes of the newest job on `queue`, once it has ended.
std::string printed(const Outcome& out, const std::string& queue) {
    EXPECT_EQ(cups->waitJobEnded(out.last.id, 5000), IPP_JSTATE_COMPLETED) << queue;
    return readFile(cups->capturePath(queue));
}

class Printer : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        for (const char* queue : {"form", "other", "stopped", "rejecting"}) cups->addQueue(queue);
        EXPECT_EQ(cups->command("cupsdisable stopped"), 0);
        EXPECT_EQ(cups->command("cupsreject rejecting"), 0);
    }
    void SetUp() override {
        ASSERT_EQ(cups->command("lpadmin -d form"), 0);
        for (const char* queue : {"form", "other"}) remove(cups->capturePath(queue).c_str());
    }
};

TEST_F(Printer, RowsReachTheDefaultQueueAsOneTextJobFinishedBeforeTheExit) {
    Outcome out = runPrinter({{}, {"first row", "", "  last\f"}});
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_FALSE(out.printProgramLeft) << "the exit did not wait for the job";
    EXPECT_EQ(out.newJobs, 1);
    EXPECT_EQ(out.last.dest, "form");
    // Held (4) while its document is still coming in; once the process has
    // ended the document must be complete.
    EXPECT_NE(out.last.state, IPP_JSTATE_HELD);
    EXPECT_GE(out.last.size, 1);
    EXPECT_EQ(printed(out, "form"), "first row\r\n\r\n  last\f"); // a feed ends the sheet
    EXPECT_EQ(readFile(cups->capturePath("form") + ".type"), "text/plain\n");
}

// The program's end waits until the server has the whole document: with
// the server frozen, the process cannot end.
TEST_F(Printer, ExitWaitsUntilTheServerHasTheDocument) {
    pid_t server = cups->pid();
    PrintRun run{{}, {"the only row"}, 1, [server] { return kill(server, SIGSTOP); }};
    bool endedEarly = true;
    run.whileExiting = [&](pid_t printing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        siginfo_t info = {};
        waitid(P_PID, printing, &info, WEXITED | WNOHANG | WNOWAIT);
        endedEarly = info.si_pid != 0;
        kill(server, SIGCONT);
    };
    Outcome out = runPrinter(run);
    kill(server, SIGCONT); // whatever happened above
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_EQ(printed(out, "form"), "the only row\r\n");
}

// Whether a file in the server's spool holds `bytes`, within `ms`: the
// server keeps a document there as it comes in.
bool spooled(const std::string& bytes, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(safetyLimitMs(ms));
    do {
        const std::string spool = cups->dir() + "/spool";
        DIR* dir = opendir(spool.c_str());
        bool found = false;
        while (dirent* entry = dir ? readdir(dir) : nullptr)
            found = found || readFile(spool + "/" + entry->d_name).find(bytes) != std::string::npos;
        if (dir) closedir(dir);
        if (found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < end);
    return false;
}

// Each row goes to the server as it is written, not at the end of the job.
TEST_F(Printer, EachRowReachesTheServerAsItIsWritten) {
    PrintRun run{{}, {"row one, sent alone", "row two"}, 1, [] {
                     return static_cast<long>(spooled("row one, sent alone\r\n", 2000));
                 }};
    Outcome out = runPrinter(run);
    EXPECT_TRUE(out.seen) << "the first row was still held back when the second was due";
    EXPECT_EQ(printed(out, "form"), "row one, sent alone\r\nrow two\r\n");
}

// The destination every CUPS client would take: the environment first, then
// lpoptions, then the server's default.
TEST_F(Printer, DestinationIsTheOneCupsClientsPick) {
    const std::string lpoptions = cups->dir() + "/home/.cups/lpoptions";
    mkdir((cups->dir() + "/home/.cups").c_str(), 0755);
    struct Case {
        const char* how;
        std::vector<std::pair<const char*, const char*>> env;
        bool lpoptionsDefault;
        const char* queue;
    } cases[] = {
        {"server default", {}, false, "form"},
        {"LPDEST", {{"LPDEST", "other"}}, false, "other"},
        {"PRINTER", {{"PRINTER", "other"}}, false, "other"},
        {"LPDEST over PRINTER", {{"LPDEST", "form"}, {"PRINTER", "other"}}, false, "form"},
        {"lpoptions", {}, true, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.lpoptionsDefault) std::ofstream(lpoptions) << "Default other\n";
        remove(cups->capturePath(c.queue).c_str());
        Outcome out = runPrinter({c.env, {c.how}});
        remove(lpoptions.c_str());
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.last.dest, c.queue);
        EXPECT_EQ(printed(out, c.queue), std::string(c.how) + "\r\n");
    }
}

// A unix socket that takes connections and never answers.
class SilentServer {
  public:
    explicit SilentServer(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~SilentServer() {
        close(fd_);
        unlink(path_.c_str());
    }

  private:
    std::string path_;
    int fd_;
};

TEST_F(Printer, NotReadyIsFoundQuicklyAndCreatesNoJob) {
    const std::string silent = cups->dir() + "/silent.sock";
    SilentServer silentServer(silent);
    const std::string missing = cups->dir() + "/missing.sock";
    struct Case {
        const char* why;
        std::vector<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"queue stopped", {{"LPDEST", "stopped"}}},
        {"queue rejecting jobs", {{"LPDEST", "rejecting"}}},
        {"no such queue", {{"LPDEST", "nosuchqueue"}}},
        {"no server at all", {{"CUPS_SERVER", missing.c_str()}}},
        {"server never answers", {{"CUPS_SERVER", silent.c_str()}}},
        {"server on a closed TCP port", {{"CUPS_SERVER", "127.0.0.1:9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Outcome out = runPrinter({c.env, {"never sent"}});
        EXPECT_FALSE(out.opened);
        EXPECT_GE(out.openMs, 0);
        EXPECT_LT(out.openMs, 900) << "the not-ready box must come at once";
        EXPECT_EQ(out.exitStatus, 0);
        EXPECT_EQ(out.newJobs, 0);
    }
}

TEST_F(Printer, NoDefaultDestinationIsNotReady) {
    // Deleting the default queue leaves the server without one.
    cups->addQueue("doomed");
    ASSERT_EQ(cups->command("lpadmin -d doomed"), 0);
    ASSERT_EQ(cups->command("lpadmin -x doomed"), 0);
    Outcome out = runPrinter({{}, {"never sent"}});
    EXPECT_FALSE(out.opened);
    EXPECT_LT(out.openMs, 900);
    EXPECT_EQ(out.newJobs, 0);
}

// Opened, then not a row (a key was already waiting): nothing is printed and
// no job is left pending in the queue.
TEST_F(Printer, NoRowsLeavesNoJobBehind) {
    Outcome out = runPrinter({{}, {}});
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.exitStatus, 0);
    ASSERT_EQ(out.newJobs, 1);
    EXPECT_EQ(cups->waitJobEnded(out.last.id, 5000), IPP_JSTATE_CANCELED);
    EXPECT_EQ(readFile(cups->capturePath("form")), "");
}

std::vector<const char*> manyRows(int n) {
    return std::vector<const char*>(n, "a row of the form, long enough to fill the buffers faster");
}

TEST_F(Printer, PrintProgramDyingMidJobNeitherKillsNorHangsTheProgram) {
    PrintRun run{{}, manyRows(60), 3, [] {
                     pid_t pid = printProgram();
                     if (pid <= 0) _exit(99); // no print program under us: fail visibly
                     kill(pid, SIGKILL);
                     // Only once it is gone do the rows meet a closed socket.
                     while (processState(pid) != 'Z')
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     return 0L;
                 }};
    Outcome out = runPrinter(run);
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.exitStatus, 0) << "killed by SIGPIPE?";
    EXPECT_LT(out.exitMs, 2000);
}

TEST(PrinterServerGone, ServerDyingMidJobNeitherKillsNorHangsTheProgram) {
    // A server of its own: this one is killed.
    CupsServer doomed;
    std::string error;
    ASSERT_TRUE(doomed.start(&error)) << error;
    ASSERT_EQ(doomed.command("lpadmin -p form -E -v capture:" + doomed.capturePath("form")), 0);
    ASSERT_EQ(doomed.command("lpadmin -d form"), 0);
    std::string socket = doomed.socket();
    PrintRun run{{{"CUPS_SERVER", socket.c_str()}}, manyRows(60), 5, [&doomed] {
                     doomed.kill();
                     return 0L;
                 }};
    Outcome out = runPrinter(run);
    doomed.stop();
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.exitStatus, 0) << "killed by SIGPIPE?";
    EXPECT_LT(out.exitMs, 6000);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A print program the printing process leaves behind becomes ours, so
    // the tests see it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    addCupsEnvironment();
    return RUN_ALL_TESTS();
}
