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

char stateOf(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

template <class Done> bool within(int ms, Done done) {
    for (long long end = nowMs() + safetyLimitMs(ms); nowMs() < end; usleep(2000))
        if (done()) return true;
    return done();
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
    {"SIGPIPE", SIGPIPE}, {"SIGXFSZ", SIGXFSZ},     {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM}, {"SIGXCPU", SIGXCPU},     {"SIGPROF", SIGPROF}, {"SIGVTALRM", SIGVTALRM},
    {"SIGPOLL", SIGPOLL}, {"SIGRTMIN", 34},         {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS},
    {"SIGILL", SIGILL},   {"SIGFPE", SIGFPE},       {"SIGABRT", SIGABRT}, {"SIGSYS", SIGSYS},
    {"SIGTRAP", SIGTRAP}, {"SIGSTKFLT", SIGSTKFLT},
};

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(endingSignals),
                         [](const auto& info) { return std::string(info.param.name); });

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
// whose reader has gone by the second screen. SIGPIPE ends the program,
// with the terminal back as it was.
TEST(WaysOut, AReaderThatGoesAwayEndsItBySigpipeWithTheTerminalRestored) {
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
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(run.stty(), run.sttyBefore());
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
    int tty = open(("/proc/" + std::to_string(run.pid()) + "/fd/1").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    ASSERT_EQ(tcflow(tty, TCOOFF), 0);
    run.resize(24, 80); // a repaint of the whole screen
    bool blocked = within(3000, [&] { return syscallOf(run.pid()) == 1; }); // in write(2)
    run.signal(GetParam().signal);
    long long sent = nowMs();
    int status = run.waitExit(2000);
    long long took = nowMs() - sent;
    tcflow(tty, TCOON);
    close(tty);
    ASSERT_TRUE(blocked) << "the repaint never blocked";
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(run.stty(), run.sttyBefore());
}

const Ending blockedEndings[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

INSTANTIATE_TEST_SUITE_P(Signals, BlockedTerminal, ::testing::ValuesIn(blockedEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// The program as a job of an interactive shell, with what the harness of
// the other tests cannot set up: the job in the background, descriptors
// closed, SIGPIPE ignored, standard output elsewhere. The terminal's
// output is read and thrown away.
struct JobSetup {
    bool background = false;
    std::vector<int> closed = {}; // descriptors closed before the program starts
    std::string stdoutPath = {};  // standard output to this file (opened for writing)
    bool ignoreSigpipe = false;   // as a parent that ignores it leaves it
};

class Job {
  public:
    explicit Job(const JobSetup& setup) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) abort();
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ioctl(master_, TIOCSWINSZ, &ws);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        sttyBefore_ = stty();
        int status[2];
        if (pipe2(status, O_CLOEXEC) != 0) abort();
        shell_ = fork();
        if (shell_ == 0) {
            close(status[0]);
            setsid();
            ioctl(slave_, TIOCSCTTY, 0); // the shell's group is the foreground
            pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);
                if (!setup.background) {
                    signal(SIGTTOU, SIG_IGN);
                    tcsetpgrp(slave_, getpid());
                }
                for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
                if (setup.ignoreSigpipe) signal(SIGPIPE, SIG_IGN);
                rlimit noCore{0, 0};
                setrlimit(RLIMIT_CORE, &noCore);
                for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
                if (!setup.stdoutPath.empty()) {
                    int out = open(setup.stdoutPath.c_str(), O_WRONLY);
                    dup2(out, 1);
                }
                for (int fd : setup.closed) close(fd);
                char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
                char* env[] = {const_cast<char*>("TERM=xterm-256color"),
                               const_cast<char*>("LANG=C.UTF-8"), nullptr};
                execve(argv[0], argv, env);
                _exit(127);
            }
            setpgid(job, job);
            if (write(status[1], &job, sizeof job) != sizeof job) _exit(1);
            int st = 0;
            while (waitpid(job, &st, 0) < 0 && errno == EINTR) {
            }
            if (write(status[1], &st, sizeof st) != sizeof st) _exit(1);
            _exit(0);
        }
        close(status[1]);
        status_ = status[0];
        if (read(status_, &pid_, sizeof pid_) != sizeof pid_) abort();
        fcntl(status_, F_SETFL, fcntl(status_, F_GETFL) | O_NONBLOCK);
    }
    ~Job() {
        if (!exited_) {
            kill(pid_, SIGKILL);
            kill(pid_, SIGCONT);
            waitExit(5000);
        }
        waitpid(shell_, nullptr, 0);
        close(status_);
        close(master_);
        close(slave_);
    }

    pid_t pid() const { return pid_; }
    void send(const char* bytes) { (void)!write(master_, bytes, strlen(bytes)); }
    void drain() {
        char buf[4096];
        while (read(master_, buf, sizeof buf) > 0) {
        }
    }
    // Its wait status, or -1 if it has not ended within `ms`.
    int waitExit(int ms) {
        within(ms, [&] {
            drain();
            int st;
            if (!exited_ && read(status_, &st, sizeof st) == sizeof st) {
                exited_ = true;
                status = st;
            }
            return exited_;
        });
        return exited_ ? status : -1;
    }
    bool waitStopped(int ms) {
        return within(ms, [&] {
            drain();
            return stateOf(pid_) == 'T';
        });
    }
    std::string stty() const {
        termios t{};
        tcgetattr(slave_, &t);
        char buf[64];
        snprintf(buf, sizeof buf, "%x:%x:%x", t.c_iflag, t.c_oflag, t.c_lflag);
        return buf;
    }
    const std::string& sttyBefore() const { return sttyBefore_; }

  private:
    int master_ = -1, slave_ = -1, status_ = -1;
    pid_t shell_ = -1, pid_ = -1;
    bool exited_ = false;
    int status = -1;
    std::string sttyBefore_;
};

// `adaptix &`, then `kill %1`: the shell sends SIGTERM and, the job being
// stopped on the terminal, SIGCONT. The program ends by SIGTERM instead of
// stopping again for the terminal it does not own.
TEST(WaysOut, AStoppedBackgroundJobEndsWhenKilled) {
    Job job({.background = true});
    ASSERT_TRUE(job.waitStopped(3000)) << "a background job stops for the terminal";
    kill(job.pid(), SIGTERM);
    kill(job.pid(), SIGCONT);
    int status = job.waitExit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(job.stty(), job.sttyBefore());
}

// `adaptix <&-`: no standard input is input at its end, and every wait
// reads as Escape, so the program runs through to the notice.
TEST(WaysOut, NoStandardInputAtAllIsTheEndOfInput) {
    Job job({.closed = {0}});
    int status = job.waitExit(5000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    EXPECT_EQ(job.stty(), job.sttyBefore());
}

struct LostScreen {
    const char* name;
    JobSetup setup;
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
    JobSetup setup = GetParam().setup;
    TempDir dir;
    pid_t head = -1;
    if (GetParam().brokenPipe) {
        setup.stdoutPath = dir / "screens";
        ASSERT_EQ(mkfifo(setup.stdoutPath.c_str(), 0600), 0);
        head = readOneByte(setup.stdoutPath);
    }
    Job job(setup);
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
