// The real program's every way out: each signal that ends it, a reader or
// a file that takes no more output, a terminal that takes none for now, a
// background job that is killed, descriptors 0 to 2 closed. Each leaves
// the terminal as it was and ends the program at once, as the signal
// would, or with status 1 when the screen cannot be written.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/safety_limit.h"
#include "tests/terminal/vt_harness.h"

namespace {

const std::string program = ADAPTIX_PATH;

long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::string describe(int status) {
    if (status == -1) return "still running";
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

// The system call the process is in, from /proc/<pid>/syscall; -1 if none.
long syscallOf(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long nr = -1;
    f >> nr;
    return nr;
}

// A count from /proc/<pid>/io ("syscw", "wchar"); -1 if unreadable.
long long ioCount(pid_t pid, const std::string& name) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value;
    while (f >> key >> value)
        if (key == name + ":") return value;
    return -1;
}

// A signal pending for the process (sent to it, not yet taken), from
// /proc/<pid>/status.
bool pending(pid_t pid, int sig) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    unsigned long long mask = 0;
    while (std::getline(f, line))
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            mask |= strtoull(line.c_str() + 7, nullptr, 16);
    return mask >> (sig - 1) & 1;
}

template <class Done> bool within(int ms, Done done) {
    for (long long end = nowMs() + safetyLimitMs(ms); nowMs() < end; usleep(2000))
        if (done()) return true;
    return done();
}

// The terminal's output held up (flow control from the other end) and the
// window resized, so that the program's repaint of the whole screen cannot
// be written: the descriptor that lets it flow again (-1 if it could not be
// held), and the program's write counts before the repaint.
struct HeldRepaint {
    int tty;
    long long writes, written;
};

HeldRepaint holdOutputAndRepaint(VtSession& run) {
    int tty = open(("/proc/" + std::to_string(run.pid()) + "/fd/1").c_str(), O_RDWR | O_NOCTTY);
    if (tty >= 0 && tcflow(tty, TCOOFF) != 0) {
        close(tty);
        tty = -1;
    }
    HeldRepaint held{tty, ioCount(run.pid(), "syscw"), ioCount(run.pid(), "wchar")};
    if (tty >= 0) run.resize(24, 80);
    return held;
}

// The program has tried to write the repaint, and not a byte went out.
bool repaintTriedAndUnwritten(const VtSession& run, const HeldRepaint& held) {
    return ioCount(run.pid(), "syscw") > held.writes && ioCount(run.pid(), "wchar") == held.written;
}

// A program back at a key wait after it was stopped and continued: the
// opening screen drawn afresh, and the two keys that see it out end it with
// status 0 and the terminal as it was.
void expectRedrawnThenEndsWell(VtSession& run) {
    EXPECT_NE(run.text().find("ADAPTIX 2.0  -  Video Adapter Identifier"), std::string::npos)
        << run.text();
    run.send("xx");
    int status = run.waitExit(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

// Every signal whose default action ends the process, sent by kill(1) at
// the first key wait: the terminal is handed back, then the program dies
// of that signal.
class EndingSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingSignal, AtTheKeyWaitRestoresTheTerminalAndDiesOfIt) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    run.signal(GetParam().signal);
    int status = run.waitExit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_TRUE(run.penIsDefault());
    EXPECT_EQ(run.cursorRow(), 22); // under the row the cursor was on
    EXPECT_EQ(run.cursorCol(), 1);
}

const Ending endingSignals[] = {
    {"SIGPIPE", SIGPIPE},
    {"SIGXFSZ", SIGXFSZ},
    {"SIGUSR1", SIGUSR1},
    {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM},
    {"SIGXCPU", SIGXCPU},
    {"SIGPROF", SIGPROF},
    {"SIGVTALRM", SIGVTALRM},
    {"SIGPOLL", SIGPOLL},
    {"SIGRTMIN", 34},
    {"SIGSEGV", SIGSEGV},
    {"SIGBUS", SIGBUS},
    {"SIGILL", SIGILL},
    {"SIGFPE", SIGFPE},
    {"SIGABRT", SIGABRT},
    {"SIGSYS", SIGSYS},
    {"SIGTRAP", SIGTRAP},
    {"SIGSTKFLT", SIGSTKFLT},
    // The real-time signals the C libraries keep for themselves (glibc 32
    // and 33, musl 32 to 34) end the program when sent all the same.
    {"Signal32", 32},
    {"Signal33", 33},
    {"SIGRTMAX", 64},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

// A flood of bytes typed ahead, before the program has set the terminal
// up, with Ctrl-S among them and last (so output is stopped while the
// shell's settings are in force), but no Ctrl-C, Ctrl-\\ or Ctrl-Z: its
// bytes answer every key wait, and each run ends within its bound instead
// of blocking on output that the Ctrl-S stopped.
TEST(WaysOut, ATypedAheadFloodWithCtrlSNeverBlocksTheStart) {
    std::mt19937 random(18);
    for (int attempt = 0; attempt < 40; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        std::string flood;
        while (flood.size() < 19000) {
            char c = static_cast<char>(random());
            if (c != '\x03' && c != '\x1c' && c != '\x1a') flood += c;
        }
        flood += "\x13";
        VtOptions typed;
        typed.typedAhead = flood;
        VtSession run(program, typed);
        ASSERT_GT(run.typedAheadTaken(), 0u);
        int status = run.waitExit(5000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << describe(status) << " in system call " << syscallOf(run.pid());
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
}

// A directory of its own for FIFOs and files, removed at the end.
class TempDir {
  public:
    TempDir() {
        char templ[] = "/tmp/adaptix-ways.XXXXXX";
        path_ = mkdtemp(templ);
    }
    ~TempDir() { (void)!system(("rm -rf " + path_).c_str()); }
    std::string operator/(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// `head -c1` on a FIFO, in a process of its own (so no other process of
// the test holds the FIFO open for reading): it has gone once reaped.
pid_t readOneByte(const std::string& fifo) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(fifo.c_str(), O_RDONLY);
        char byte;
        _exit(fd >= 0 && read(fd, &byte, 1) == 1 ? 0 : 1);
    }
    return pid;
}

bool reaped(pid_t pid, int ms) {
    int status = -1;
    return within(ms, [&] { return waitpid(pid, &status, WNOHANG) == pid; }) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// `adaptix | head -c1`: keys from the terminal, the screens into a pipe
// whose reader has gone by the second screen. A screen that cannot be
// written: status 1, with the terminal back as it was.
TEST(WaysOut, AReaderThatGoesAwayEndsItWithStatusOneAndTheTerminalRestored) {
    TempDir dir;
    std::string fifo = dir / "screens";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t head = readOneByte(fifo);
    VtOptions piped;
    piped.stdoutPath = fifo;
    VtSession run(program, piped);
    ASSERT_TRUE(reaped(head, 3000)); // the first screen came, and the reader went
    run.send("\r");
    int status = run.waitExit(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
    EXPECT_EQ(run.stty(), run.sttyBefore());
    EXPECT_NE(run.text().find("adaptix: cannot write the screen: Broken pipe"), std::string::npos)
        << run.text();
}

// Keys and screens both scripted (`printf xx | adaptix >/dev/full`): a
// screen that cannot be written ends the program with status 1 and says
// why on standard error, whatever took the output.
TEST(WaysOut, AScriptedScreenThatCannotBeWrittenSaysWhyWithStatusOne) {
    struct Case {
        const char* name;
        int out; // 0: /dev/full, 1: a pipe whose reader has gone, 2: closed
        const char* why;
    } cases[] = {
        {"full device", 0, "adaptix: cannot write the screen: No space left on device\n"},
        {"reader gone", 1, "adaptix: cannot write the screen: Broken pipe\n"},
        {"closed", 2, "adaptix: cannot write the screen: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int keys[2], errors[2], screens[2];
        ASSERT_EQ(pipe(keys), 0);
        ASSERT_EQ(pipe(errors), 0);
        ASSERT_EQ(pipe(screens), 0);
        ASSERT_EQ(write(keys[1], "xx", 2), 2);
        close(keys[1]);
        close(screens[0]); // the reader has gone before the first screen
        pid_t pid = fork();
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL); // as a shell leaves it
            dup2(keys[0], 0);
            if (c.out == 0) dup2(open("/dev/full", O_WRONLY), 1);
            if (c.out == 1) dup2(screens[1], 1);
            if (c.out == 2) close(1);
            dup2(errors[1], 2);
            for (int fd = 3; fd < 64; ++fd) close(fd);
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            char* env[] = {const_cast<char*>("TERM=xterm-256color"), nullptr};
            execve(argv[0], argv, env);
            _exit(127);
        }
        close(keys[0]);
        close(screens[1]);
        close(errors[1]);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = read(errors[0], buf, sizeof buf)) > 0;) said.append(buf, n);
        close(errors[0]);
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
        EXPECT_EQ(said, c.why);
    }
}

// `ulimit -f 1`: the screens go to a file that may not grow past 512
// bytes, so the first one already meets SIGXFSZ.
TEST(WaysOut, AFileSizeLimitEndsItBySigxfszWithTheTerminalRestored) {
    TempDir dir;
    VtOptions toFile;
    toFile.stdoutPath = dir / "screens";
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small); // the program inherits it; we take it back at once
    VtSession run(program, toFile);
    setrlimit(RLIMIT_FSIZE, &before);
    int status = run.waitExit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

// The terminal stops taking output (flow control from the other end) while
// the program repaints after a resize: the signal still ends it at once,
// and the terminal's settings are back when the output flows again.
class BlockedTerminal : public ::testing::TestWithParam<Ending> {};

TEST_P(BlockedTerminal, ASignalEndsTheProgramWithoutWaitingForTheOutput) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    HeldRepaint held = holdOutputAndRepaint(run);
    ASSERT_GE(held.tty, 0) << "the terminal's output could not be held";
    // Held in write(2), or waiting in poll(2) for the terminal to take the
    // repaint it has tried to write and could not.
    bool blocked = within(3000, [&] {
        long nr = syscallOf(run.pid());
        return nr == 1 || (nr == 7 && repaintTriedAndUnwritten(run, held));
    });
    run.signal(GetParam().signal);
    long long sent = nowMs();
    int status = run.waitExit(2000);
    long long took = nowMs() - sent;
    tcflow(held.tty, TCOON);
    close(held.tty);
    ASSERT_TRUE(blocked) << "the repaint never blocked";
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

// The crash signals too: their way out is written from the handler itself.
const Ending blockedEndings[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},   {"SIGHUP", SIGHUP},
                                 {"SIGSEGV", SIGSEGV}, {"SIGABRT", SIGABRT}, {"SIGBUS", SIGBUS},
                                 {"SIGILL", SIGILL},   {"SIGFPE", SIGFPE}};

INSTANTIATE_TEST_SUITE_P(Signals, BlockedTerminal, ::testing::ValuesIn(blockedEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal's output held up (flow control from the other end) while
// the program repaints after a resize, and Ctrl-Z typed: the program stops
// at once with the terminal's settings back, rather than once the output
// flows again, and, continued, draws the screen afresh and carries on.
TEST(WaysOut, CtrlZWhileOutputIsHeldUpStopsAtOnceWithTheSettingsBack) {
    VtSession run(program);
    ASSERT_TRUE(run.waitForKeyWait());
    HeldRepaint held = holdOutputAndRepaint(run);
    ASSERT_GE(held.tty, 0) << "the terminal's output could not be held";
    bool blocked = within(
        3000, [&] { return syscallOf(run.pid()) == 7 && repaintTriedAndUnwritten(run, held); });
    run.send("\x1a");
    bool stopped = run.waitStopped(2000);
    std::string settingsWhileStopped = run.stty();
    tcflow(held.tty, TCOON);
    close(held.tty);
    ASSERT_TRUE(blocked) << "the repaint never blocked";
    ASSERT_TRUE(stopped) << "not stopped while the output was held up";
    EXPECT_EQ(settingsWhileStopped, run.sttyBefore());
    run.continueJob();
    ASSERT_TRUE(run.waitForKeyWait());
    expectRedrawnThenEndsWell(run);
}

// The terminal's other stops, sent by kill(1) at a key wait: stopped with
// the terminal handed back as for Ctrl-Z, and drawn afresh once continued.
TEST(WaysOut, TheTerminalsStopsSentByKillHandTheTerminalBack) {
    for (int sig : {SIGTTIN, SIGTTOU, SIGTSTP}) {
        SCOPED_TRACE(strsignal(sig));
        VtSession run(program);
        ASSERT_TRUE(run.waitForKeyWait());
        run.signal(sig);
        ASSERT_TRUE(run.waitStopped(3000));
        EXPECT_EQ(run.stty(), run.sttyBefore());
        EXPECT_TRUE(run.penIsDefault());
        run.continueJob();
        ASSERT_TRUE(run.waitForKeyWait());
        EXPECT_NE(run.stty(), run.sttyBefore()) << "raw again";
        expectRedrawnThenEndsWell(run);
    }
}

// `adaptix &`, then `kill %1`: the shell sends SIGTERM and, the job being
// stopped on the terminal, SIGCONT. The program ends by SIGTERM instead of
// stopping again for the terminal it does not own.
TEST(WaysOut, AStoppedBackgroundJobEndsWhenKilled) {
    VtSession job(program, {.background = true});
    ASSERT_TRUE(job.waitStopped(3000)) << "a background job stops for the terminal";
    kill(job.pid(), SIGTERM);
    kill(job.pid(), SIGCONT);
    int status = job.waitExit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(job.stty(), job.sttyBefore());
}

// `nohup adaptix`: signals that came ignored stay ignored. Each one sent
// at the key wait is taken (no longer pending, the program back in its
// wait) and the run goes on to its normal end.
TEST(WaysOut, SignalsThatCameIgnoredStayIgnored) {
    const std::vector<int> ignored = {SIGHUP, SIGTERM, SIGUSR1, 40};
    VtSession run(program, {.ignored = ignored});
    ASSERT_TRUE(run.waitForKeyWait());
    for (int sig : ignored) {
        kill(run.pid(), sig);
        EXPECT_TRUE(within(3000,
                           [&] {
                               run.settle(1, 10); // the terminal read meanwhile
                               return !pending(run.pid(), sig) && syscallOf(run.pid()) == 7;
                           }))
            << "signal " << sig << " still pending";
    }
    run.send("xx");
    int status = run.waitExit(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

// `adaptix <&-`: no standard input is input at its end, and every wait
// reads as Escape, so the program runs through to the notice.
TEST(WaysOut, NoStandardInputAtAllIsTheEndOfInput) {
    VtSession job(program, {.closed = {0}});
    int status = job.waitExit(5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(job.stty(), job.sttyBefore());
}

struct LostScreen {
    const char* name;
    VtOptions setup;
    bool brokenPipe; // standard output: a FIFO whose reader has gone
};

void PrintTo(const LostScreen& l, std::ostream* os) {
    *os << l.name;
}

// Keys from the terminal, the screens nowhere they can go: the program
// ends at once with status 1 and the terminal as it was, instead of
// waiting for keys with nothing shown and reporting success.
class ScreenCannotBeWritten : public ::testing::TestWithParam<LostScreen> {};

TEST_P(ScreenCannotBeWritten, EndsWithStatusOneAndTheTerminalRestored) {
    VtOptions setup = GetParam().setup;
    TempDir dir;
    pid_t head = -1;
    if (GetParam().brokenPipe) {
        setup.stdoutPath = dir / "screens";
        ASSERT_EQ(mkfifo(setup.stdoutPath->c_str(), 0600), 0);
        head = readOneByte(*setup.stdoutPath);
    }
    VtSession job(program, setup);
    if (head > 0) { // the first screen has come, then the reader went
        EXPECT_TRUE(reaped(head, 3000));
        job.send("\r");
    }
    int status = job.waitExit(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
    EXPECT_EQ(job.stty(), job.sttyBefore());
}

const LostScreen lostScreens[] = {
    {"DevFull", {.stdoutPath = "/dev/full"}, false},
    {"StdoutClosed", {.closed = {1}}, false},
    {"StdoutAndStderrClosed", {.closed = {1, 2}}, false},
    {"ReaderGoneSigpipeIgnored", {.ignoreSigpipe = true}, true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, ScreenCannotBeWritten, ::testing::ValuesIn(lostScreens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
