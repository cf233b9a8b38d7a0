// The printer "PRN" on Linux: the user's default CUPS destination.
//
// The program itself is linked statically and never loads libcups, so a run
// that only shows the report pays nothing for printing. Opening the printer
// starts our print program, adaptix-print (next to this executable in the
// build tree, among the helper programs when installed), which talks to the
// CUPS server. It gets one end of a socket pair as stdin and
// stdout: one status byte comes back once the job is created and its
// document started, then every row goes over as it is written. The end of
// the program closes the socket, and the print program finishes the job.
// The print program keeps its own deadlines and cancels its job on every
// way out; here we only wait for it, a little longer, answering the
// terminal's signals (Ctrl-C, Ctrl-Z, a resize) all the while.
//
// What went wrong is told on standard error once the terminal is handed
// back: the print program's standard error is a file in memory that the
// program copies there at its end, along with its own words on a print
// program that could not be started. Ended by a signal, the program first
// lets the print program cancel its job and say so. Nothing from outside
// (a server's words, a path, the system's reasons) reaches the terminal
// with its control characters.
#include "console/platform.h"
#include "linux/exit_reports.h"
#include "linux/large_state.h"
#include "linux/shown_text.h"
#include "orderform/printer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct PrinterStream {
    int fd; // our end of the socket pair
    pid_t pid;
};

namespace {

PrinterStream stream = {-1, -1};

// adaptix-print says within 0.4 s that the printer is not ready, and
// within 3 s more (a slow server) that the job has started; it has
// cancelled its job on its own before this, within 1.5 s more.
constexpr int openDeadlineMs = 6000;
// It finishes or cancels the job within 4 s of starting it.
constexpr int finishDeadlineMs = 5000;
// Told to stop (SIGTERM), it cancels the job within this.
constexpr int stopDeadlineMs = 1500;

const char printProgram[] = "adaptix-print";
const char jobStarted = 'J'; // the one status byte adaptix-print sends

long nowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits until `fd` can be read (data or end of stream), at most until
// `deadline` (nowMs() scale). False on timeout. The console looks at the
// terminal's signals every tenth of a second, and at once after one: a
// Ctrl-C ends the program here as anywhere else.
bool waitReadable(int fd, long deadline) {
    for (;;) {
        long left = deadline - nowMs();
        if (left < 0) left = 0;
        pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
        platformShow();
        if (n == 0 && left == 0) return false;
    }
}

// The print program's standard error, and ours on its account: copied to
// our standard error at the end. -1 when it cannot be had (too few
// descriptors, say): then our own words wait in `kept`, and the print
// program's go to /dev/null.
int reports = -1;
LARGE_STATE char kept[2048];
int keptLength;

// The print program while it runs, and our end of its socket, which it
// closes by ending.
pid_t running = -1;
int runningFd = -1;

void writeAll(const char* bytes, size_t n) {
    for (size_t done = 0; done < n;) {
        ssize_t w = write(2, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<size_t>(w);
    }
}

void endPrintProgram();

void copyReports() {
    endPrintProgram();
    bool utf8 = shownTextUtf8();
    LARGE_STATE static char bytes[4096];
    LARGE_STATE static char shown[4 * sizeof bytes];
    size_t held = 0; // a character cut off at the end of the last part
    off_t at = 0;
    while (reports >= 0) {
        ssize_t n = pread(reports, bytes + held, sizeof bytes - held, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) n = 0;
        at += n;
        size_t have = held + static_cast<size_t>(n);
        ShownText part = shownText(bytes, have, shown, sizeof shown, utf8, true, n > 0);
        writeAll(shown, part.length);
        held = have - part.used;
        memmove(bytes, bytes + part.used, held);
        if (n == 0) break;
    }
    writeAll(kept, static_cast<size_t>(keptLength));
}

// `n` in decimal into `out` (room for 21 characters and the NUL).
void decimal(long n, char* out) {
    char digits[24];
    int count = 0;
    unsigned long u = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do digits[count++] = static_cast<char>('0' + u % 10);
    while ((u /= 10) != 0);
    if (n < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
}

// `s` onto the `n` bytes of `line`, as much as `room` holds; the new length.
int append(char* line, int n, int room, const char* s) {
    while (*s && n < room) line[n++] = *s++;
    return n;
}

// A line of our own for the end, "adaptix: " and the words given, their
// %s and %d (the only forms these words use) filled in here: printf would
// bring its whole machinery, floating point and all, into this small
// static program. The words given may come from outside (a path, the
// system's reason): shown without their control characters.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...) {
    char line[4200];
    constexpr int room = sizeof line - 1; // the line end always fits
    int n = append(line, 0, room, "adaptix: ");
    va_list args;
    va_start(args, format);
    for (const char* f = format; *f && n < room; ++f) {
        if (f[0] != '%' || (f[1] != 's' && f[1] != 'd')) {
            line[n++] = f[0] == '%' && f[1] == '%' ? *++f : *f;
            continue;
        }
        char number[24];
        if (*++f == 'd') decimal(va_arg(args, int), number);
        n = append(line, n, room, *f == 'd' ? number : va_arg(args, const char*));
    }
    va_end(args);
    LARGE_STATE static char shown[4 * sizeof line];
    ShownText safe = shownText(line, static_cast<size_t>(n), shown, sizeof shown - 1,
                               shownTextUtf8(), false, false);
    shown[safe.length++] = '\n';
    if (reports >= 0) {
        ssize_t ignored = write(reports, shown, safe.length);
        (void)ignored;
    } else if (keptLength + safe.length <= sizeof kept) {
        memcpy(kept + keptLength, shown, safe.length);
        keptLength += static_cast<int>(safe.length);
    }
}

void openReports() {
    static bool opened;
    if (opened) return;
    opened = true;
    reports = memfd_create("adaptix-print-reports", MFD_CLOEXEC);
    terminalAtExit(copyReports);
}

// Its wait status, -1 if it cannot be had.
int reap(pid_t pid) {
    int status = -1;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            status = -1;
            break;
        }
    if (pid == running) running = -1;
    return status;
}

// What the reports held when the print program was started.
off_t reportsBefore;

// How the print program ended, when that says more than its own words:
// a signal (a crash), or a failure it gave no word of.
void reportEnd(int status) {
    if (status == -1) return;
    if (WIFSIGNALED(status))
        report("the print program %s ended by signal %d (%s)", printProgram, WTERMSIG(status),
               strsignal(WTERMSIG(status)));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
             (reports < 0 || lseek(reports, 0, SEEK_END) == reportsBefore))
        report("the print program %s ended with status %d", printProgram, WEXITSTATUS(status));
}

// The print program has had its time: asked to stop (it cancels its job),
// and only if that goes unanswered too, killed.
void stopPrintProgram(int fd, pid_t pid) {
    kill(pid, SIGTERM);
    bool answered = waitReadable(fd, nowMs() + stopDeadlineMs);
    if (!answered) kill(pid, SIGKILL);
    int status = reap(pid);
    if (!answered)
        report("the print program did not answer in time and was killed");
    else if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM)
        reportEnd(status);
}

// The program ends, by a signal or a screen it cannot write, before the
// print program has: told to stop (Ctrl-C and a hangup have told it
// already), it cancels its job; what it says of that is waited for, a
// little, so that it is told with the rest. One still at it after that
// goes on alone (our death tells it too). Its socket's end, where a status
// byte may still come, is the sign that it has gone. Polls, not
// waitReadable: the program's end is under way, and no signal is looked
// at again.
void endPrintProgram() {
    if (running < 0) return;
    kill(running, SIGTERM);
    long deadline = nowMs() + stopDeadlineMs;
    bool ended = false;
    for (long left; !ended && (left = deadline - nowMs()) > 0;) {
        pollfd p = {runningFd, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char ignored[16];
        ssize_t got = read(runningFd, ignored, sizeof ignored);
        ended = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    }
    if (ended) {
        int status = reap(running);
        if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM) reportEnd(status);
    } else {
        report("the print program had not finished when the program ended: it cancels its job "
               "on its own");
    }
    running = -1;
}

// The print program's path. In the build tree it sits next to this
// executable. Installed, it is among the helper programs, found from this
// executable's directory through the relative path the build gives
// (ADAPTIX_PRINT_DIR_FROM_BIN, such as "../libexec/adaptix"), so any
// install prefix works. Where this executable cannot be found (no /proc,
// in some containers and chroots) the install location the build was
// configured for (ADAPTIX_PRINT_INSTALLED) is all there is.
bool printProgramPath(char* path, size_t size) {
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0) {
        static const char installed[] = ADAPTIX_PRINT_INSTALLED;
        if (sizeof installed > size) return false;
        memcpy(path, installed, sizeof installed);
        return true;
    }
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return false;
    size_t dir = static_cast<size_t>(slash + 1 - path);
    if (dir + sizeof printProgram > size) return false;
    memcpy(path + dir, printProgram, sizeof printProgram);
    if (access(path, X_OK) == 0) return true;
    static const char installed[] = ADAPTIX_PRINT_DIR_FROM_BIN "/";
    if (dir + sizeof installed - 1 + sizeof printProgram > size) return false;
    memcpy(path + dir, installed, sizeof installed - 1);
    memcpy(path + dir + sizeof installed - 1, printProgram, sizeof printProgram);
    return true;
}

// Descriptors our caller left open without close-on-exec (a shell's
// redirections, a parent's sockets) are none of the print program's
// business: every one from 3 up is marked close-on-exec here, in one call
// where the kernel has close_range (5.11), one by one otherwise. Nothing of
// ours needs them across an exec, and the print program's own two ends
// are put in place by the child's dup2, which clears the mark.
void keepDescriptorsFromPrograms() {
    constexpr unsigned markOnly = 1u << 2; // CLOSE_RANGE_CLOEXEC
    if (syscall(SYS_close_range, 3u, ~0u, markOnly) == 0) return;
    rlimit limit{};
    long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                    ? static_cast<long>(limit.rlim_cur)
                    : 65536;
    for (long fd = 3; fd < last; ++fd) {
        int flags = fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

// Started by fork and exec rather than posix_spawn, whose file actions
// bring a whole memory allocator into this small static program.
pid_t startPrintProgram(const char* path, int childEnd) {
    keepDescriptorsFromPrograms();
    // Our pid: the print program checks it is still our child once it
    // has asked to hear of our death.
    char parent[24];
    decimal(static_cast<long>(getpid()), parent);
    char* argv[] = {const_cast<char*>(printProgram), parent, nullptr};
    pid_t pid = fork();
    if (pid < 0) report("cannot start the print program %s: %s", path, strerror(errno));
    if (pid != 0) return pid;
    // Its end of the socket as standard input and output; nothing of the
    // print program's may reach the screen: its words wait for the end; no
    // signal the console may hold blocked stays blocked in it. It cannot be
    // started: said so, and status 127, which prnOpen finds as a printer
    // not ready.
    int words = reports >= 0 ? reports : openat(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC);
    if (words < 0 || dup2(childEnd, 0) != 0 || dup2(childEnd, 1) != 1 || dup2(words, 2) != 2)
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, environ);
    report("cannot start the print program %s: %s", path, strerror(errno));
    _exit(127);
}

// At the program's end: no more rows; wait while adaptix-print finishes the
// document, so the job is complete when the program has exited.
void finishJob() {
    if (stream.fd < 0) return;
    shutdown(stream.fd, SHUT_WR);
    // adaptix-print sends nothing more: readable means it has gone. (It
    // has been ended already where the screen could not be written.)
    if (running >= 0) {
        if (waitReadable(stream.fd, nowMs() + finishDeadlineMs))
            reportEnd(reap(stream.pid));
        else
            stopPrintProgram(stream.fd, stream.pid);
    }
    close(stream.fd);
    stream.fd = -1;
}

// Writes all of `data`; gives up quietly on any error. MSG_NOSIGNAL: a print
// program that has died gives EPIPE here instead of SIGPIPE.
void sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            platformShow(); // a signal to answer
            continue;
        }
        if (n <= 0) return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

} // namespace

PrinterStream* prnOpen(const char*) {
    if (stream.fd >= 0) return &stream;
    openReports();
    char path[4096];
    if (!printProgramPath(path, sizeof path)) {
        report("cannot find the print program %s: its path is too long", printProgram);
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        report("cannot start the print program %s: %s", path, strerror(errno));
        return nullptr;
    }
    if (reports >= 0) reportsBefore = lseek(reports, 0, SEEK_END);
    pid_t pid = startPrintProgram(path, ends[1]);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return nullptr;
    }
    running = pid;
    runningFd = ends[0];
    char status = 0;
    ssize_t got = 0;
    bool answered = waitReadable(ends[0], nowMs() + openDeadlineMs);
    if (answered) {
        do got = read(ends[0], &status, 1);
        while (got < 0 && errno == EINTR);
    }
    if (got != 1 || status != jobStarted) {
        // No server, no default destination, a queue stopped or rejecting
        // jobs, or a server too slow to answer: the printer is not ready.
        if (answered && got == 0) {
            reportEnd(reap(pid)); // it has ended, its job (if any) cancelled, and said why
        } else {
            report("the print program %s did not start the job in time", path);
            stopPrintProgram(ends[0], pid);
        }
        close(ends[0]);
        return nullptr;
    }
    stream.fd = ends[0];
    stream.pid = pid;
    atexit(finishJob);
    return &stream;
}

void prnPrintLine(PrinterStream* printer, const char* row) {
    if (!printer || printer->fd < 0) return;
    char line[256];
    size_t length = strlen(row);
    // A row that ends its sheet with a form feed gets no line end: through
    // the server's filters one after the feed starts another sheet, blank.
    bool endsSheet = length > 0 && row[length - 1] == '\f';
    size_t end = endsSheet ? 0 : 2;
    if (length + end <= sizeof line) {
        // One write per row: adaptix-print sends it to the server as it comes.
        memcpy(line, row, length);
        memcpy(line + length, "\r\n", end);
        sendAll(printer->fd, line, length + end);
    } else {
        sendAll(printer->fd, row, length);
        sendAll(printer->fd, "\r\n", end);
    }
}
