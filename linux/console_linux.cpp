// The console back end for a Linux terminal: the cell model drawn with the
// terminal's own control strings (terminfo), keys read raw and decoded into
// the PC's codes, and the terminal handed back as it was on every way out.
// When standard output is no terminal that can be drawn on, each screen is
// written as plain text instead; when standard input is no terminal, its
// bytes are the keys and its end reads as Escape.
#include "console/platform.h"
#include "console/screen.h"
#include "linux/exit_reports.h"
#include "linux/terminal/caps.h"
#include "linux/terminal/fallback.h"
#include "linux/terminal/keys.h"
#include "linux/terminal/render.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct {
    bool finished;    // the exit has handed the terminal back for good
    bool ending;      // a signal or a lost screen ends the program: no more waits
    bool outputLost;  // the screen cannot be written (ENOSPC, EIO, EPIPE...)
    int lostError;    // and why
    bool keysFromTty; // standard input is a terminal: raw while running
    bool raw;         // our settings are in force on it
    termios saved;    // its settings as we found them
    bool drawing;     // standard output is a terminal we draw on
    bool colour;      // and it shows colours
    TermCaps caps;
    Renderer renderer;
    Output out;
    KeyDecoder keys;
    bool inputEnded;                       // no more key bytes will come
    bool textWritten;                      // plain-text output: a screen has been written
    bool textOnTty;                        // and it goes to a terminal we cannot draw on
    Cell lastText[screenRows][screenCols]; // and this was the last one
    char leave[256];                       // the way out, ready for a crash
    int leaveLength;
} t;

int wake[2] = {-1, -1}; // the signal handler's self-pipe
volatile sig_atomic_t caught[NSIG];
volatile sig_atomic_t anyCaught;

// Told on standard error once the terminal is handed back.
constexpr int maxExitReports = 4;
void (*exitReports[maxExitReports])();
int exitReportCount;

// Every signal whose default action ends the process (signal(7)): each
// hands the terminal back first and then ends the program as it would have.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE,
                                 SIGALRM, SIGUSR1, SIGUSR2,   SIGXCPU, SIGXFSZ,
                                 SIGPROF, SIGPOLL, SIGVTALRM, SIGPWR,  SIGSTKFLT};
// Faults raised by the program's own instructions (or sent as if they
// were): the program cannot carry on after them, so their handler puts
// the terminal back itself, at once.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

bool endsTheProgram(int sig) {
    for (int s : endingSignals)
        if (s == sig) return true;
    return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

void onSignal(int sig) {
    int saved = errno;
    caught[sig] = 1;
    anyCaught = 1;
    if (wake[1] >= 0) {
        ssize_t ignored = write(wake[1], "", 1);
        (void)ignored;
    }
    errno = saved;
}

// A SIGPIPE that our own write to a reader that has gone raised is no
// ending signal: the write's EPIPE says the screen is lost, which ends the
// program with status 1 as every other lost screen. One sent by kill(1)
// ends it as the signal would.
void onPipe(int sig, siginfo_t* info, void*) {
    if (info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    onSignal(sig);
}

void catchPipe() {
    struct sigaction sa {};
    sa.sa_sigaction = onPipe;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    struct sigaction old {};
    if (sigaction(SIGPIPE, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
        sigaction(SIGPIPE, &old, nullptr);
}

void onDeadline(int) {} // only cuts the crash's write short

// Only calls that are safe in a handler: the settings as we found them,
// the colours and character set the last frame left put back, then the
// signal's own action. A terminal that takes no output gets the same
// tenth of a second for the way out as for the ending signals.
void onFault(int sig) {
    if (t.raw) tcsetattr(0, TCSANOW, &t.saved);
    if (t.leaveLength > 0 && !t.finished) {
        struct sigaction sa {};
        sa.sa_handler = onDeadline;
        sigaction(SIGALRM, &sa, nullptr);
        itimerval limit{};
        limit.it_value.tv_usec = 100000;
        setitimer(ITIMER_REAL, &limit, nullptr);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
        ssize_t ignored = write(1, t.leave, t.leaveLength);
        (void)ignored;
        limit.it_value.tv_usec = 0;
        setitimer(ITIMER_REAL, &limit, nullptr);
    }
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// No SA_RESTART: a signal cuts any wait short (a key wait, a write to a
// terminal that takes nothing) so the program's flow can act on it.
void catchSignal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Catches a signal unless it came ignored (nohup, a background job of a
// shell without job control): then it stays ignored. One system call in
// the common case, as there are some fifty of these at every start.
void catchUnlessIgnored(int sig) {
    static struct sigaction sa;
    if (sa.sa_handler != onSignal) {
        sa.sa_handler = onSignal;
        sigfillset(&sa.sa_mask);
    }
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
}

// A stack of its own for the fault handler, so a stack overflow still gets
// the terminal back.
alignas(16) char faultStack[16384];

void catchFaults() {
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    sigaltstack(&stack, nullptr);
    for (int sig : faultSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onFault;
        sa.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
        sigfillset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

// The signal's own action, now: a stop returns when the shell continues
// us, the others end the program.
void raiseDefault(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    catchSignal(sig);
}

// A caught signal that ends the program, or 0.
int endingSignalCaught() {
    if (!anyCaught) return 0;
    for (int sig = 1; sig < NSIG; ++sig)
        if (caught[sig] && endsTheProgram(sig)) return sig;
    return 0;
}

// Our process group owns the terminal on `fd`: settings and output there
// are ours to change. A background job leaves them alone (the terminal
// would stop it with SIGTTOU for each try).
bool inForeground(int fd) {
    pid_t owner = tcgetpgrp(fd);
    return owner < 0 || owner == getpgrp();
}

void endBySignal(int sig);
void endWithoutScreen();

// Writes all of `bytes`. A caught signal that ends the program ends it
// here, mid-write, rather than once a blocked terminal drains; a screen
// that cannot be written ends it with status 1.
void writeAll(int fd, const char* bytes, int n) {
    while (n > 0 && !t.outputLost) {
        ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<int>(w);
            continue;
        }
        int error = w < 0 ? errno : EIO;
        if (int sig = endingSignalCaught()) {
            if (t.ending) return; // already on the way out: give the rest up
            endBySignal(sig);
        }
        if (error == EINTR) continue;
        if (error == EAGAIN) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {wake[0], POLLIN, 0}};
            poll(p, wake[0] >= 0 ? 2 : 1, -1);
            continue;
        }
        t.outputLost = true; // the terminal or the reader is gone
        t.lostError = error;
        if (!t.ending) endWithoutScreen();
    }
}

// A Ctrl-S typed ahead stops the terminal's output under the shell's
// settings, and one the terminal looks ahead at while ours are being made
// can still stop it after them, with nothing left to start it again (our
// Ctrl-Q is a key). So before the first frame, output that the terminal
// takes nothing of is started again: flow control turned on and off, which
// the terminal answers by starting its output.
void restartStoppedOutput() {
    pollfd p{1, POLLOUT, 0};
    if (!t.raw || poll(&p, 1, 0) != 0) return; // it takes output, or cannot say
    termios flow;
    if (tcgetattr(0, &flow) != 0) return;
    flow.c_iflag |= IXON;
    tcsetattr(0, TCSANOW, &flow);
    flow.c_iflag &= ~IXON;
    tcsetattr(0, TCSANOW, &flow);
}

void toStdout(const char* bytes, int n, void*) {
    static bool written;
    if (!written) {
        written = true;
        restartStoppedOutput();
    }
    writeAll(1, bytes, n);
}

bool localeIsUtf8() {
    static const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* value = nullptr;
    for (const char* name : names) {
        value = getenv(name);
        if (value && *value) break;
        value = nullptr;
    }
    if (!value) return false;
    for (const char* p = value; *p; ++p) {
        auto is = [p](const char* word) {
            for (int i = 0; word[i]; ++i) {
                char c = p[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c != word[i]) return false;
            }
            return true;
        };
        if (is("utf-8") || is("utf8")) return true;
    }
    return false;
}

void terminalSize(int* rows, int* cols) {
    winsize ws{};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        *rows = ws.ws_row;
        *cols = ws.ws_col;
    } else if (t.caps.height > 0 && t.caps.width > 0) {
        *rows = t.caps.height;
        *cols = t.caps.width;
    } else {
        *rows = screenRows;
        *cols = screenCols;
    }
}

// Keys as they are typed: no echo, no line editing, Enter as CR, Ctrl-S and
// Ctrl-Q as keys. The terminal's interrupt, quit and suspend keys stay
// signals, as Ctrl-Break stayed the PC's. At once, without waiting for
// output to drain: only input settings change, and a Ctrl-S typed ahead
// under the shell's settings may have stopped the output, which waiting
// would then wait for for ever; with IXON off the terminal starts it again.
void enterRaw() {
    if (!t.keysFromTty) return;
    termios raw = t.saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    t.raw = tcsetattr(0, TCSANOW, &raw) == 0;
}

// The settings as we found them. `now`: without waiting for output still
// on its way, which a terminal that takes none would hold up for ever.
void restoreSettings(bool now) {
    if (!t.raw) return;
    if (now || tcsetattr(0, TCSADRAIN, &t.saved) != 0) tcsetattr(0, TCSANOW, &t.saved);
    t.raw = false;
}

// The terminal as the shell expects it: its colours, the cursor under the
// last screen, its own settings.
void leaveTerminal() {
    if (t.drawing && !t.outputLost) {
        renderLeave(&t.renderer, &t.out);
        outputFlush(&t.out); // with whatever the last frame left in it: one write
    }
    t.out.length = 0;
    restoreSettings(t.ending);
}

// Ends the program as `sig` would have, the terminal handed back first;
// a write that the terminal holds up gets a tenth of a second.
void endBySignal(int sig) {
    t.ending = true;
    t.finished = true;
    bool ours = !t.keysFromTty || inForeground(0);
    if (t.drawing && !inForeground(1)) t.outputLost = true; // not ours to write to
    if (ours) {
        itimerval limit{};
        limit.it_value.tv_usec = 100000;
        setitimer(ITIMER_REAL, &limit, nullptr);
        leaveTerminal();
        limit.it_value.tv_usec = 0;
        setitimer(ITIMER_REAL, &limit, nullptr);
    }
    t.raw = false; // in the background: the terminal was never set up or is handed back already
    raiseDefault(sig);
    _exit(128 + sig); // only if the signal came blocked or ignored from outside
}

void say(const char* text) {
    int n = static_cast<int>(strlen(text));
    while (n > 0) {
        ssize_t w = write(2, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= static_cast<int>(w);
    }
}

void runExitReports() {
    int n = exitReportCount;
    exitReportCount = 0; // once
    for (int i = 0; i < n; ++i) exitReports[i]();
}

// The screen is gone: the settings back, why on standard error, and the
// end as every other way out, with status 1. At the exit itself the exit
// goes on and ends with it.
void endWithoutScreen() {
    t.ending = true;
    restoreSettings(true);
    say("adaptix: cannot write the screen: ");
    say(strerror(t.lostError ? t.lostError : EIO));
    say("\n");
    runExitReports();
    if (t.finished) _exit(1);
    t.finished = true;
    exit(1);
}

// The way out as a crash needs it, whatever a frame has left in force:
// colours and the character set back to the terminal's own. Made once.
void prepareLeave() {
    static Renderer after;
    static Output bytes;
    after = t.renderer;
    after.lineMode = -1; // a crash can come mid-frame, with anything in force
    after.penBold = -1;
    after.penAttr = -1;
    bytes.length = 0;
    bytes.sink = nullptr;
    renderLeave(&after, &bytes);
    int n = bytes.length < static_cast<int>(sizeof t.leave) ? bytes.length : 0;
    t.leaveLength = 0;
    memcpy(t.leave, bytes.data, n);
    t.leaveLength = n;
}

void forgetScreen() {
    if (!t.drawing) return;
    int rows, cols;
    terminalSize(&rows, &cols);
    rendererForget(&t.renderer, rows, cols);
}

// The screen, or in a window too small for it, a word on how large the
// window must be: a clipped picture would look like a broken program.
void render() {
    if (rendererTooSmall(&t.renderer))
        renderTooSmall(&t.renderer, screen, &t.out);
    else
        renderFrame(&t.renderer, screen, &t.out);
}

void draw() {
    if (!t.drawing) return;
    render();
    outputFlush(&t.out);
}

// What the handler recorded, dealt with in the program's own flow. True
// when the terminal has to be drawn afresh.
bool handleSignals() {
    if (!anyCaught) return false;
    // One that ends the program goes first: a stopped background job that
    // `kill` continues must not stop again before it sees the SIGTERM.
    if (int sig = endingSignalCaught()) endBySignal(sig);
    anyCaught = 0;
    if (wake[0] >= 0) {
        char drain[32];
        while (read(wake[0], drain, sizeof drain) > 0) {
        }
    }
    bool repaint = false;
    if (caught[SIGWINCH]) {
        caught[SIGWINCH] = 0;
        forgetScreen();
        repaint = true;
    }
    if (caught[SIGTSTP]) { // Ctrl-Z: stop with the terminal handed back
        caught[SIGTSTP] = 0;
        leaveTerminal();
        raiseDefault(SIGTSTP);
        // continued: a signal that came meanwhile (kill %1) goes first
        if (int sig = endingSignalCaught()) endBySignal(sig);
        // the settings may have been changed meanwhile
        if (t.keysFromTty && inForeground(0)) tcgetattr(0, &t.saved);
        enterRaw();
        forgetScreen();
        caught[SIGCONT] = 0;
        repaint = true;
    }
    if (caught[SIGCONT]) { // continued after a stop we could not see coming
        caught[SIGCONT] = 0;
        enterRaw();
        forgetScreen();
        repaint = true;
    }
    if (int sig = endingSignalCaught()) endBySignal(sig);
    return repaint;
}

// Each screen as plain text. On a terminal that cannot be drawn on (dumb,
// or no description), as many rows as the window has, the line end between
// them rather than after the last: a screen fills the window and does not
// push itself up by a row; the next one starts on a line of its own.
void writeText() {
    static char text[renderTextRoom + 1];
    int n = renderText(screen, text + 1);
    char* from = text + 1;
    if (t.textOnTty) {
        int rows, cols;
        terminalSize(&rows, &cols);
        int end = 0;
        for (int row = 0; end < n && row < rows; ++end)
            if (from[end] == '\n') ++row;
        n = end - 1; // without the last row's line end
        if (t.textWritten) {
            *--from = '\n';
            ++n;
        }
    }
    writeAll(1, from, n);
    memcpy(t.lastText, screen.cells, sizeof t.lastText);
    t.textWritten = true;
}

void readKeys() {
    uint8_t bytes[16];
    ssize_t n = read(0, bytes, sizeof bytes);
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) keyDecoderFeed(&t.keys, bytes[i]);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        t.inputEnded = true; // end of file, or the terminal hung up
        keyDecoderTimeout(&t.keys);
    }
}

// One wait for key bytes (or a signal), up to `ms` (-1: for ever). A wait
// that runs out ends a half-received sequence.
void awaitKeys(int ms) {
    pollfd fds[2] = {{0, POLLIN, 0}, {wake[0], POLLIN, 0}};
    int n = poll(fds, wake[0] >= 0 ? 2 : 1, ms);
    if (n == 0) keyDecoderTimeout(&t.keys);
    if (n > 0 && fds[0].revents) readKeys();
}

void finish() {
    if (t.finished) return;
    handleSignals();
    t.finished = true;
    if (t.outputLost) return endWithoutScreen();
    if (t.drawing) {
        render(); // the last screen, and the way out, at once
        leaveTerminal();
    } else {
        if (!t.textWritten || memcmp(t.lastText, screen.cells, sizeof t.lastText) != 0) writeText();
        if (t.textOnTty) writeAll(1, "\n", 1); // the shell's prompt on a line of its own
        leaveTerminal();
    }
    runExitReports();
}

// Descriptors 0 to 2 open before anything else takes one: a closed
// standard input would otherwise become the signal pipe or a terminfo
// file. Input closed reads as its end; output closed is a screen that
// cannot be written.
void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);
            if (fd == 1) {
                t.outputLost = true;
                t.lostError = EBADF;
            }
        }
}

} // namespace

void terminalAtExit(void (*report)()) {
    if (exitReportCount < maxExitReports) exitReports[exitReportCount++] = report;
}

void platformStart() {
    openStandardDescriptors();
    t.keysFromTty = isatty(0);
    bool outTty = isatty(1);
    bool utf8 = localeIsUtf8();
    keyDecoderInit(&t.keys, utf8);
    bool described =
        outTty && (capsLoad(nullptr, &t.caps) || capsFallback(getenv("TERM"), &t.caps));
    if (described && t.caps.cup[0]) {
        t.drawing = true;
        t.colour = t.caps.colors >= 8 &&
                   ((t.caps.setaf[0] && t.caps.setab[0]) || (t.caps.setf[0] && t.caps.setb[0]));
        Glyphs glyphs = utf8                              ? Glyphs::utf8
                        : rendererHasLineDrawing(&t.caps) ? Glyphs::lineDrawing
                                                          : Glyphs::ascii;
        capsAddKeys(&t.keys);
        int rows, cols;
        terminalSize(&rows, &cols);
        rendererInit(&t.renderer, &t.caps, glyphs, t.colour, rows, cols);
        prepareLeave();
        t.out.sink = toStdout;
    }
    t.textOnTty = !t.drawing && !t.outputLost && outTty;
    if (t.keysFromTty || t.drawing) {
        if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
        for (int sig : endingSignals)
            if (sig != SIGPIPE) catchUnlessIgnored(sig);
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catchUnlessIgnored(sig);
        catchPipe();
        catchFaults();
        catchUnlessIgnored(SIGTSTP);
        catchSignal(SIGCONT);
        catchSignal(SIGWINCH);
    } else
        catchPipe(); // a reader that has gone is a lost screen here too
    if (t.keysFromTty && tcgetattr(0, &t.saved) == 0) enterRaw();
    atexit(finish);
    if (t.outputLost) endWithoutScreen();
}

void platformShow() {
    if (t.finished) {
        if (int sig = endingSignalCaught()) endBySignal(sig);
        return;
    }
    handleSignals();
    draw();
}

int platformReadKey() {
    if (!t.drawing) writeText(); // a key wait: the screen the user answers
    for (;;) {
        int key = keyDecoderTake(&t.keys);
        if (key >= 0) return key;
        if (t.inputEnded) return keyEscape; // so a script's end ends the program
        if (handleSignals()) draw();
        awaitKeys(keyDecoderWaiting(&t.keys) ? keyEscapeWaitMs : -1);
    }
}

int platformKeyReady() {
    // The print loop looks here between rows: Ctrl-C, Ctrl-Z or a resize
    // is answered at once.
    if (handleSignals()) draw();
    if (keyDecoderReady(&t.keys)) return 1;
    // Whatever has come in, without waiting; a sequence half in gets its
    // short wait, so a lone Escape counts as a keystroke.
    for (int i = 0; i < 64 && !t.inputEnded && !keyDecoderReady(&t.keys); ++i) {
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && p.revents)
            readKeys();
        else if (keyDecoderWaiting(&t.keys))
            awaitKeys(keyEscapeWaitMs);
        else
            break;
    }
    return keyDecoderReady(&t.keys) > 0;
}

unsigned char platformTextMode() {
    return t.drawing && t.colour ? 3 : 7;
}
