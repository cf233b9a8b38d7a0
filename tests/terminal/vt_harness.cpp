#include "tests/terminal/vt_harness.h"
#include "tests/process_state.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <fstream>
#include <sstream>

#include "tests/safety_limit.h"

namespace {

long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += n;
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

// The program as a shell's job sees it: default signal actions, nothing
// blocked, no core files.
void resetForExec() {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

int pushLine(int, const VTermScreenCell*, void* self) {
    ++static_cast<VtSession*>(self)->scrolled_;
    return 1;
}

const VTermScreenCallbacks callbacks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pushLine, nullptr,
};

void toProgram(const char* bytes, size_t len, void* user) {
    writeAll(*static_cast<int*>(user), std::string(bytes, len));
}

std::string sttyOf(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return "tcgetattr failed";
    char buf[512];
    int n = snprintf(buf, sizeof buf, "%lx:%lx:%lx:%lx", (unsigned long)t.c_iflag,
                     (unsigned long)t.c_oflag, (unsigned long)t.c_cflag, (unsigned long)t.c_lflag);
    for (int i = 0; i < NCCS; ++i) n += snprintf(buf + n, sizeof buf - n, ":%x", t.c_cc[i]);
    return buf;
}

int colourIndex(VTerm* vt, VTermColor c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    // An RGB colour: the palette entry it is, if any.
    VTermState* state = vterm_obtain_state(vt);
    for (int i = 0; i < 256; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue)
            return i;
    }
    return -2;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

VtSession::VtSession(const std::string& program, const VtOptions& options) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) abort();
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) abort();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.claimRows ? options.claimRows : options.rows);
    ws.ws_col = static_cast<unsigned short>(options.claimCols ? options.claimCols : options.cols);
    ioctl(master_, TIOCSWINSZ, &ws);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    sttyBefore_ = sttyOf(slave_);

    vt_ = vterm_new(options.rows, options.cols);
    vterm_set_utf8(vt_, options.utf8);
    vterm_output_set_callback(vt_, toProgram, &master_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
    // libvterm starts G1 as the line-drawing set; xterm, tmux and GNU
    // screen start it as ASCII, so a program that shifts to G1 (SO)
    // without designating it first shows letters there. Be like them.
    vterm_input_write(vt_, "\x1b)B", 3);

    int status[2], input[2] = {-1, -1}, go[2] = {-1, -1};
    if (pipe2(status, O_CLOEXEC) != 0) abort();
    if (options.typedAhead && pipe2(go, O_CLOEXEC) != 0) abort();
    if (options.stdinBytes && pipe2(input, O_CLOEXEC) != 0) abort();

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> envp = options.env;
    auto cArgv = cStrings(argv), cEnv = cStrings(envp);
    int stdinFile = -1;
    if (options.stdinPath) stdinFile = open(options.stdinPath->c_str(), O_RDONLY | O_CLOEXEC);
    int stdoutFile = -1;
    if (options.stdoutPath)
        stdoutFile =
            open(options.stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    shell_ = fork();
    if (shell_ == 0) {
        // The "shell": leads the session that owns the terminal, and stays
        // until its job ends, so the job's process group is not orphaned
        // (a stop signal would be discarded otherwise).
        if (input[1] >= 0) close(input[1]); // the job's input ends when the test's does
        close(status[0]);
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (!options.background) {
                ::signal(SIGTTOU, SIG_IGN);
                tcsetpgrp(slave_, getpid());
            }
            resetForExec();
            if (go[0] >= 0) { // the typed-ahead bytes are in
                char byte;
                if (read(go[0], &byte, 1) != 1) _exit(126);
            }
            if (options.ignoreSigpipe) ::signal(SIGPIPE, SIG_IGN);
            for (int sig : options.ignored) ::signal(sig, SIG_IGN);
            int in = input[0] >= 0 ? input[0] : stdinFile >= 0 ? stdinFile : slave_;
            dup2(in, 0);
            dup2(stdoutFile >= 0         ? stdoutFile
                 : options.stdoutFd >= 0 ? options.stdoutFd
                                         : slave_,
                 1);
            dup2(slave_, 2);
            for (int fd : options.closed) close(fd);
            execve(cArgv[0], cArgv.data(), cEnv.data());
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
    if (stdinFile >= 0) close(stdinFile);
    if (stdoutFile >= 0) close(stdoutFile);
    if (input[0] >= 0) {
        close(input[0]);
        writeAll(input[1], *options.stdinBytes);
        close(input[1]);
    }
    if (read(status_, &pid_, sizeof pid_) != sizeof pid_) abort();
    fcntl(status_, F_SETFL, fcntl(status_, F_GETFL) | O_NONBLOCK);
    if (go[1] >= 0) {
        close(go[0]);
        // The terminal's input queue takes what it can; its echoes are read
        // (and shown) so they never hold it up.
        const std::string& typed = *options.typedAhead;
        size_t done = 0;
        for (int idle = 0; done < typed.size() && idle < 20;) {
            ssize_t n = write(master_, typed.data() + done, typed.size() - done);
            if (n > 0) {
                done += n;
                idle = 0;
            } else {
                ++idle;
            }
            pump(n > 0 ? 0 : 5);
        }
        typedAheadTaken_ = done;
        if (write(go[1], "", 1) != 1) abort();
        close(go[1]);
    }
}

VtSession::~VtSession() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        kill(pid_, SIGCONT);
        fcntl(status_, F_SETFL, fcntl(status_, F_GETFL) & ~O_NONBLOCK);
        checkExit(true);
    }
    if (shell_ > 0) waitpid(shell_, nullptr, 0);
    if (vt_) vterm_free(vt_);
    close(status_);
    close(master_);
    close(slave_);
}

// Taken before the bytes go in: they reach the program's side of the
// terminal a moment after the write, so until it has read again, a program
// still blocked at the earlier key wait looks just like one at the next.
void VtSession::send(const std::string& bytes) {
    readMark_ = bytesRead();
    writeAll(master_, bytes);
}

// Reads straight away, even when poll says there is nothing: the kernel
// hands what the program wrote to this side of the terminal a moment later,
// and a read (not a poll) waits for that hand-over to finish. So once the
// program is seen blocked on its key wait, one read gets all it has drawn.
bool VtSession::pump(int waitMs) {
    if (waitMs > 0) {
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, waitMs);
    }
    bool any = false;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        output_.append(buf, n);
        vterm_input_write(vt_, buf, n);
        any = true;
    }
    return any;
}

void VtSession::drain() {
    while (pump(0)) {
    }
}

bool VtSession::checkExit(bool block) {
    if (exited_) return true;
    int st;
    ssize_t n;
    while ((n = read(status_, &st, sizeof st)) < 0 && errno == EINTR) {
    }
    if (n == sizeof st) {
        exited_ = true;
        waitStatus_ = st;
    } else if (block && n == 0) {
        exited_ = true; // the shell went without a word
    }
    return exited_;
}

// What the program has read from all its files: rchar in /proc/<pid>/io.
long long VtSession::bytesRead() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long long value;
    while (f >> name >> value)
        if (name == "rchar:") return value;
    return -1;
}

// Blocked in poll or ppoll with no time limit: the key wait. Timed polls
// (the short wait after an Escape, kbhit's look) do not count.
bool VtSession::blockedOnKeys() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/syscall");
    long nr = -1;
    std::string a0, a1, a2;
    if (!(f >> nr >> a0 >> a1 >> a2)) return false;
    unsigned long long timeout = strtoull(a2.c_str(), nullptr, 16);
    if (nr == 7) return (timeout & 0xFFFFFFFFu) == 0xFFFFFFFFu; // poll(fds, n, -1)
    if (nr == 271) return timeout == 0;                         // ppoll(fds, n, NULL, ...)
    return false;
}

bool VtSession::waitForKeyWait(int timeoutMs) {
    long long end = nowMs() + safetyLimitMs(timeoutMs);
    while (nowMs() < end) {
        pump(5);
        if (checkExit(false)) {
            drain();
            return true;
        }
        if (expectRedraw_ && output_.size() <= redrawMark_) continue;
        if (readMark_ >= 0 && bytesRead() <= readMark_) continue;
        // Everything typed has been read (so any earlier wait has ended),
        // then: blocked in a wait without limit.
        int unread = 0;
        if (ioctl(slave_, FIONREAD, &unread) != 0 || unread > 0) continue;
        if (blockedOnKeys() && processState(pid_) == 'S') {
            drain();
            expectRedraw_ = false;
            readMark_ = -1;
            return true;
        }
    }
    return false;
}

void VtSession::signal(int sig) {
    kill(pid_, sig);
}

void VtSession::continueJob() {
    drain();
    redrawMark_ = output_.size();
    readMark_ = -1; // what it shows again is the sign, not a read
    expectRedraw_ = true;
    kill(pid_, SIGCONT);
}

void VtSession::settle(int quietMs, int timeoutMs) {
    long long end = nowMs() + timeoutMs, quietUntil = nowMs() + quietMs;
    while (nowMs() < end && nowMs() < quietUntil)
        if (pump(5)) quietUntil = nowMs() + quietMs;
}

int VtSession::waitExit(int timeoutMs) {
    long long end = nowMs() + safetyLimitMs(timeoutMs);
    while (!checkExit(false)) {
        if (nowMs() >= end) return -1;
        pump(5);
    }
    drain();
    return waitStatus_;
}

bool VtSession::waitStopped(int timeoutMs) {
    long long end = nowMs() + safetyLimitMs(timeoutMs);
    while (nowMs() < end) {
        pump(5);
        if (processState(pid_) == 'T') {
            drain();
            return true;
        }
    }
    return false;
}

void VtSession::resize(int rows, int cols) {
    drain();
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    redrawMark_ = output_.size();
    readMark_ = -1; // what it shows again is the sign, not a read
    expectRedraw_ = true;
    ioctl(master_, TIOCSWINSZ, &ws); // the kernel sends SIGWINCH to the foreground job
}

std::string VtSession::row(int r) const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    std::string out;
    for (int c = 1; c <= cols; ++c) appendUtf8(out, ch(r, c));
    return out;
}

std::string VtSession::text() const {
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        std::string line = row(r);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

namespace {
VTermScreenCell cellAt(VTermScreen* screen, int row, int col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    return cell;
}
} // namespace

uint32_t VtSession::ch(int row, int col) const {
    VTermScreenCell cell = cellAt(screen_, row, col);
    return cell.chars[0] ? cell.chars[0] : ' ';
}

int VtSession::fg(int row, int col) const {
    return colourIndex(vt_, cellAt(screen_, row, col).fg, true);
}

int VtSession::bg(int row, int col) const {
    return colourIndex(vt_, cellAt(screen_, row, col).bg, false);
}

bool VtSession::bold(int row, int col) const {
    return cellAt(screen_, row, col).attrs.bold;
}

int VtSession::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtSession::cursorCol() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

bool VtSession::penIsDefault() const {
    VTermState* state = vterm_obtain_state(vt_);
    VTermValue fg, bg, bold;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
           !bold.boolean;
}

int VtSession::scrolledLines() const {
    return scrolled_;
}

void VtSession::emulate(const std::string& bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string VtSession::stty() const {
    return sttyOf(slave_);
}

PipedRun runPiped(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::optional<std::string>& input,
                  int timeoutMs) {
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) abort();
    if (input && pipe2(in, O_CLOEXEC) != 0) abort();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = env;
    auto cArgv = cStrings(argv), cEnv = cStrings(envp);
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        setsid(); // no controlling terminal: nothing of the test's own can leak in
        resetForExec();
        dup2(input ? in[0] : devNull, 0);
        dup2(out[1], 1);
        dup2(devNull, 2);
        execve(cArgv[0], cArgv.data(), cEnv.data());
        _exit(127);
    }
    close(out[1]);
    close(devNull);
    if (input) {
        close(in[0]);
        writeAll(in[1], *input);
        close(in[1]);
    }
    PipedRun run{-1, ""};
    long long end = nowMs() + safetyLimitMs(timeoutMs);
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        int left = static_cast<int>(end - nowMs());
        if (left <= 0 || poll(&p, 1, left) <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(out[0]);
            return run;
        }
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, n);
    }
    close(out[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

std::string backgroundLetters(const VtSession& run, int rows, int cols) {
    static const char ansi[] = "kRGYBMCW";
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            int bg = run.bg(r, c);
            out += bg == -1 ? '.' : bg >= 0 && bg < 8 ? ansi[bg] : '?';
        }
        out += "\n";
    }
    return out;
}
