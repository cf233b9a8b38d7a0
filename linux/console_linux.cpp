// The console back end for a Linux terminal: the cell model drawn with the
// terminal's own control strings (terminfo), keys read raw and decoded into
// the PC's codes, and the terminal handed back as it was on every way out.
// When standard output is no terminal that can be drawn on, each screen is
// written as plain text instead; when standard input is no terminal, its
// bytes are the keys and its end reads as Escape.
//
// The signals that end a program, and the terminal's own (Ctrl-Z and the
// other stops, a resize, a continue), are held blocked and read from a signalfd in the
// program's own flow: two system calls at start for some fifty signals,
// where a handler each would take one call per signal. Waits (a key, a
// terminal that takes no output) are polls that include it, and output to
// the terminal goes through a descriptor of our own that never blocks, so
// a signal still ends the program at once. Faults cannot wait: they keep
// handlers of their own.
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
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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
    int screenFd;     // where the screen goes: standard output, or our own
                      // non-blocking descriptor of the same terminal
    bool colour;      // and it shows colours
    TermCaps caps;
    Renderer renderer;
    KeyDecoder keys;
    bool inputEnded;    // no more key bytes will come
    bool textWritten;   // plain-text output: a screen has been written
    bool textOnTty;     // and it goes to a terminal we cannot draw on
    bool screenWritten; // a frame has gone to the terminal
    bool leaving;       // the way out is being written: a held-up write gives up soon
    bool redrawDue;     // the terminal was handed back meanwhile: draw it all afresh
    bool utf8;          // the locale's characters are UTF-8
    char leave[256];    // the way out, ready for a crash
    int leaveLength;
    // Last, as the least of them is used: a frame fills the start of the
    // output buffer, and a terminal's run never looks at lastText. The
    // pages of a run's state are then few, each one a fault less.
    Output out;
    Cell lastText[screenRows][screenCols]; // plain text's last screen
} t;

// Signals as the kernel takes them: signal n is bit n - 1 of 64.
using SignalSet = uint64_t;
constexpr SignalSet signalBit(int sig) {
    return SignalSet{1} << (sig - 1);
}
constexpr int kernelSignals = 64;

int signalFd = -1;    // our signals, read as they come
SignalSet ourSignals; // blocked by us and read there
unsigned looks;       // times our signals were read, or a wait covered them
unsigned looksAtShow; // `looks` at the last platformShow
volatile sig_atomic_t caught[kernelSignals + 1]; // also set by onPipe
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

// The real-time signals, whose default also ends the process: the
// kernel's whole range, including those the C library keeps for itself
// (glibc's 32 and 33, musl's 32 to 34), which a single-threaded program
// can be sent all the same.
constexpr int firstRealTime = 32;

// The stops a program may answer: each hands the terminal back first.
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// All of them as one set, made when compiling.
constexpr SignalSet endingSet = [] {
    SignalSet set = 0;
    for (int sig : endingSignals) set |= signalBit(sig);
    for (int sig = firstRealTime; sig <= kernelSignals; ++sig) set |= signalBit(sig);
    return set;
}();

bool endsTheProgram(int sig) {
    return sig >= 1 && sig <= kernelSignals && (endingSet & signalBit(sig)) != 0;
}

// The C libraries' sigprocmask and sigaddset refuse or drop the signals
// they keep for themselves: the system call takes them all.
int maskSignals(int how, SignalSet set, SignalSet* old) {
    return static_cast<int>(syscall(SYS_rt_sigprocmask, how, &set, old, sizeof set));
}

// Every one of our signals that has come, recorded in caught[]. A signal
// that came ignored stays ignored: we never change the action of these
// signals, so its action now is the one it came with (a blocked signal is
// queued even when ignored).
void collectSignals() {
    ++looks;
    if (signalFd < 0) return;
    signalfd_siginfo info[8];
    for (;;) {
        ssize_t n = read(signalFd, info, sizeof info);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof info[0]); ++i) {
            int sig = static_cast<int>(info[i].ssi_signo);
            if (sig < 1 || sig > kernelSignals) continue;
            // Our own write's, to a reader that has gone: its EPIPE tells.
            if (sig == SIGPIPE && info[i].ssi_code == SI_USER &&
                static_cast<pid_t>(info[i].ssi_pid) == getpid())
                continue;
            struct sigaction action {};
            if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
            caught[sig] = true;
            anyCaught = true;
        }
        if (n < static_cast<ssize_t>(sizeof info)) return;
    }
}

// A SIGPIPE that our own write to a reader that has gone raised is no
// ending signal: the write's EPIPE says the screen is lost, which ends the
// program with status 1 as every other lost screen. One sent by kill(1)
// ends it as the signal would. Where our signals are not taken (no
// terminal at all), this handler tells the two apart.
void onPipe(int sig, siginfo_t* info, void*) {
    if (info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    caught[sig] = true;
    anyCaught = true;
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
        ssize_t ignored = write(t.screenFd, t.leave, t.leaveLength);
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

// A stack of its own for the fault handler, so a stack overflow still gets
// the terminal back.
alignas(16) char faultStack[16384];

void catchFaults() {
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    sigaltstack(&stack, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onFault;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigfillset(&sa.sa_mask);
    // One call each: one that came ignored (sent, not raised) is put back.
    for (int sig : faultSignals) {
        struct sigaction old {};
        if (sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr);
    }
}

// Our signals held blocked and readable from signalFd; one that came
// blocked stays blocked and is left alone. Without a signalfd the signals
// keep their own actions.
void takeSignals() {
    SignalSet wanted = signalBit(SIGCONT) | signalBit(SIGWINCH);
    for (int sig : stopSignals) wanted |= signalBit(sig);
    wanted |= endingSet;
    SignalSet before = 0;
    if (maskSignals(SIG_BLOCK, wanted, &before) != 0) return;
    ourSignals = wanted & ~before;
    signalFd = static_cast<int>(
        syscall(SYS_signalfd4, -1, &ourSignals, sizeof ourSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    ++looks; // nothing can have come yet
    if (signalFd < 0) {
        maskSignals(SIG_SETMASK, before, nullptr);
        ourSignals = 0;
    }
}

// The signal's own action, now: a stop returns when the shell continues
// us, the others end the program. Its action is still the default one (an
// ignored one is never recorded), so sent again and let through, it acts.
void raiseDefault(int sig, bool wholeGroup = false) {
    if (sig == SIGPIPE) signal(sig, SIG_DFL); // onPipe's, where it has one
    kill(wholeGroup ? 0 : getpid(), sig);
    maskSignals(SIG_UNBLOCK, signalBit(sig) & ourSignals, nullptr);
    maskSignals(SIG_BLOCK, signalBit(sig) & ourSignals, nullptr);
}

// A caught signal that ends the program, or 0.
int endingSignalCaught() {
    if (!anyCaught) return 0;
    for (int sig = 1; sig <= kernelSignals; ++sig)
        if (caught[sig] && endsTheProgram(sig)) return sig;
    return 0;
}

// Our process group owns the terminal on `fd`: settings and output there
// are ours to change. A background job leaves them alone (the terminal
// would stop it with SIGTTOU for each try).
bool inForeground(int fd) {
    static pid_t group; // never changed by us: asked once
    if (group == 0) group = getpgrp();
    pid_t owner = tcgetpgrp(fd);
    return owner < 0 || owner == group;
}

void endBySignal(int sig);
void endWithoutScreen();
void stopBy(int sig, bool midWrite);

// On the way out, a terminal that takes no output gets this long.
constexpr int endingWriteMs = 100;

// A Ctrl-S typed ahead stops the terminal's output under the shell's
// settings, and the terminal can still act on one after ours are made:
// it looks ahead at bytes it has not yet taken in, and a look begun
// before our settings ends after them. Nothing would start the output
// again (our Ctrl-Q is a key). So output that the terminal takes nothing
// of is started again: flow control turned on and off, which the terminal
// answers by starting output that a Ctrl-S stopped, and only that (a stop
// by tcflow, or a reader that is slow, stays as it is).
void restartStoppedOutput() {
    if (!t.raw || !inForeground(0)) return;
    termios flow;
    if (tcgetattr(0, &flow) != 0) return;
    flow.c_iflag |= IXON;
    tcsetattr(0, TCSANOW, &flow);
    flow.c_iflag &= ~IXON;
    tcsetattr(0, TCSANOW, &flow);
}

// How long a write waits for a terminal that takes nothing before its
// output is started again, and again at twice the wait up to the last.
constexpr int firstRestartMs = 20, lastRestartMs = 1000;

// Writes all of `bytes`. A signal that ends the program ends it here,
// mid-write, rather than once a blocked terminal drains, and a stop stops
// it here too; a screen that cannot be written ends it with status 1.
void writeAll(int fd, const char* bytes, int n) {
    int restartMs = firstRestartMs;
    while (n > 0 && !t.outputLost) {
        ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<int>(w);
            restartMs = firstRestartMs;
            continue;
        }
        int error = w < 0 ? errno : EIO;
        if (error != EINTR && error != EAGAIN) {
            collectSignals(); // one that came with the error (SIGXFSZ) ends it as it would
            if (int sig = endingSignalCaught(); sig && !t.ending) endBySignal(sig);
            t.outputLost = true; // the terminal or the reader is gone
            t.lostError = error;
            if (!t.ending) endWithoutScreen();
            return;
        }
        if (error == EINTR) continue;
        if (t.leaving) restartStoppedOutput();
        pollfd p[2] = {{fd, POLLOUT, 0}, {signalFd, POLLIN, 0}};
        int ready = poll(p, signalFd >= 0 ? 2 : 1, t.leaving ? endingWriteMs : restartMs);
        if (ready == 0) {
            if (t.leaving) return; // already on the way out: give the rest up
            restartStoppedOutput();
            restartMs = restartMs * 2 < lastRestartMs ? restartMs * 2 : lastRestartMs;
        }
        if (ready >= 0 && !p[1].revents) ++looks;
        if (ready > 0 && p[1].revents) {
            collectSignals();
            if (int sig = endingSignalCaught()) {
                if (t.ending) return;
                endBySignal(sig);
            }
            if (t.leaving || !anyCaught) continue;
            for (int sig : stopSignals)
                if (caught[sig]) {
                    stopBy(sig, true);
                    // Drawn afresh once continued: the rest of this frame is not needed.
                    if (t.drawing) return;
                }
        }
    }
}

void toScreen(const char* bytes, int n, void*) {
    if (!t.screenWritten) {
        t.screenWritten = true;
        // Standard output itself blocks: a write into stopped output would
        // wait for ever, so it is started first.
        if (t.screenFd == 1) {
            pollfd p{1, POLLOUT, 0};
            if (poll(&p, 1, 0) == 0) restartStoppedOutput();
        }
    }
    writeAll(t.screenFd, bytes, n);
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

// The terminal's size as its driver gives it (asked once more unless
// `known`), else as its description has it, else 80 x 25.
void terminalSize(int* rows, int* cols, const winsize* known = nullptr) {
    winsize ws{};
    if (known) ws = *known;
    if ((known || ioctl(1, TIOCGWINSZ, &ws) == 0) && ws.ws_row > 0 && ws.ws_col > 0) {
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

// A background job may not change the terminal's settings: the terminal
// stops it (SIGTTOU) at each try, and with our signals blocked it would
// try again on being continued, however it was told to end meanwhile. So
// the job stops itself as the terminal would have, and on each continue
// first answers what has come (kill %1: SIGTERM, then SIGCONT). Where no
// stop comes (`sig` ignored, or no shell left to continue the group) the
// change is left to the terminal to allow or refuse: false.
bool waitForForeground(int sig = SIGTTOU) {
    while (!inForeground(0)) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
        caught[SIGCONT] = false;
        raiseDefault(sig, true);
        collectSignals();
        if (int ending = endingSignalCaught()) endBySignal(ending);
        if (!caught[SIGCONT]) return false; // never stopped
        caught[SIGCONT] = false;
    }
    return true;
}

// A change of settings from the background: with SIGTTOU let through, so
// the terminal allows or refuses it as it would any program's.
int setFromBackground(const termios* settings) {
    maskSignals(SIG_UNBLOCK, signalBit(SIGTTOU) & ourSignals, nullptr);
    int result = tcsetattr(0, TCSANOW, settings);
    maskSignals(SIG_BLOCK, signalBit(SIGTTOU) & ourSignals, nullptr);
    return result;
}

// Keys as they are typed: no echo, no line editing, Enter as CR, Ctrl-S and
// Ctrl-Q as keys. The terminal's interrupt, quit and suspend keys stay
// signals, as Ctrl-Break stayed the PC's. At once, without waiting for
// output to drain: only input settings change, and a Ctrl-S typed ahead
// under the shell's settings may have stopped the output, which waiting
// would then wait for for ever; with IXON off the terminal starts it again.
void enterRaw() {
    if (!t.keysFromTty) return;
    bool foreground = waitForForeground();
    termios raw = t.saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    t.raw = (foreground ? tcsetattr(0, TCSANOW, &raw) : setFromBackground(&raw)) == 0;
}

// The settings as we found them, at once: only input settings are ours,
// so output still on its way is not affected, and waiting for it, which
// a terminal that takes none would hold up for ever, gains nothing.
void restoreSettings() {
    if (!t.raw) return;
    if (inForeground(0))
        tcsetattr(0, TCSANOW, &t.saved);
    else
        setFromBackground(&t.saved);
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
    restoreSettings();
}

void runExitReports();

// Ends the program as `sig` would have, the terminal handed back first,
// then what the back ends have to tell (the print job cancelled);
// a write that the terminal holds up gets a tenth of a second.
void endBySignal(int sig) {
    t.ending = true;
    t.leaving = true;
    t.finished = true;
    bool ours = !t.keysFromTty || inForeground(0);
    if (t.drawing && !inForeground(1)) t.outputLost = true; // not ours to write to
    if (ours) leaveTerminal();
    t.raw = false; // in the background: the terminal was never set up or is handed back already
    runExitReports();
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
    restoreSettings();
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
// Made in the output buffer, empty and not yet given its sink, whose first
// page the first frame needs anyway.
void prepareLeave() {
    Renderer after = t.renderer;
    after.lineMode = -1; // a crash can come mid-frame, with anything in force
    after.penBold = -1;
    after.penAttr = -1;
    Output& bytes = t.out;
    bytes.length = 0;
    bytes.sink = nullptr;
    renderLeave(&after, &bytes);
    int n = bytes.length < static_cast<int>(sizeof t.leave) ? bytes.length : 0;
    t.leaveLength = 0;
    memcpy(t.leave, bytes.data, n);
    t.leaveLength = n;
    bytes.length = 0;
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

// Ctrl-Z, or a stop sent by kill(1): stopped with the terminal handed
// back (when it is ours), taken again once continued, and drawn afresh.
// In the middle of a write (`midWrite`) the way out is the one made for a
// crash, as whatever the frame left in force is not known, and a terminal
// that takes no output gets a tenth of a second for it.
void stopBy(int sig, bool midWrite) {
    for (int stop : stopSignals) caught[stop] = 0;
    if (!t.keysFromTty || inForeground(0)) {
        if (!midWrite) {
            leaveTerminal();
        } else {
            if (t.drawing && !t.outputLost && t.leaveLength > 0) {
                t.leaving = true;
                writeAll(t.screenFd, t.leave, t.leaveLength);
                t.leaving = false;
            }
            restoreSettings();
        }
    }
    raiseDefault(sig);
    // continued: a signal that came meanwhile (kill %1) goes first
    collectSignals();
    if (int ending = endingSignalCaught()) endBySignal(ending);
    // the settings may have been changed meanwhile
    if (t.keysFromTty && inForeground(0)) tcgetattr(0, &t.saved);
    enterRaw();
    forgetScreen();
    caught[SIGCONT] = 0;
    t.redrawDue = true;
}

// The signals that have come, dealt with in the program's own flow (read
// first when `look`; the waits read them as they come). True when the
// terminal has to be drawn afresh.
bool handleSignals(bool look) {
    if (look) collectSignals();
    if (!anyCaught) {
        bool redraw = t.redrawDue; // stopped in the middle of a write
        t.redrawDue = false;
        return redraw;
    }
    // One that ends the program goes first: a stopped background job that
    // `kill` continues must not stop again before it sees the SIGTERM.
    if (int sig = endingSignalCaught()) endBySignal(sig);
    anyCaught = false;
    bool repaint = false;
    if (caught[SIGWINCH]) {
        caught[SIGWINCH] = 0;
        forgetScreen();
        repaint = true;
    }
    for (int sig : stopSignals)
        if (caught[sig]) stopBy(sig, false);
    if (t.redrawDue) {
        t.redrawDue = false;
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
// push itself up by a row; the next one starts on a line of its own. A
// window too small for the screens gets the word on how large it must be,
// as a terminal drawn on does, rather than lines that wrap and scroll.
void writeText() {
    static_assert(renderTooSmallTextRoom <= renderTextRoom, "the note fits where a screen does");
    static char text[renderTextRoom + 1];
    char* from = text + 1;
    int rows = 0, cols = 0;
    if (t.textOnTty) terminalSize(&rows, &cols);
    bool tooSmall = t.textOnTty && (rows < renderMinRows || cols < renderMinCols);
    int n;
    if (tooSmall) {
        n = renderTooSmallText(rows, cols, t.utf8, from);
        from[n++] = '\n'; // its rows ended as renderText's are
    } else {
        n = renderText(screen, from);
    }
    if (t.textOnTty) {
        int end = 0;
        for (int row = 0; end < n && row < rows; ++end)
            if (from[end] == '\n') ++row;
        n = end - 1; // without the last row's line end
        if (t.textWritten) {
            *--from = '\n';
            ++n;
        }
    }
    writeAll(t.screenFd, from, n);
    memcpy(t.lastText, screen.cells, sizeof t.lastText);
    t.textWritten = true;
}

// After a resize or a stop: the terminal drawn afresh, or in plain text
// on a terminal, the screen the user answers written again for its size.
void repaint() {
    if (t.drawing)
        draw();
    else if (t.textOnTty && t.textWritten)
        writeText();
}

void readKeys() {
    uint8_t bytes[16];
    ssize_t n = read(0, bytes, sizeof bytes);
    int error = n < 0 ? errno : 0;
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) keyDecoderFeed(&t.keys, bytes[i]);
    } else if (error == EIO && t.keysFromTty && !inForeground(0) && waitForForeground(SIGTTIN)) {
        // read from the background, stopped as the terminal would have
        // stopped us, and continued in the foreground: read again
    } else if (n == 0 || (error != EINTR && error != EAGAIN)) {
        t.inputEnded = true; // end of file, or the terminal hung up
        keyDecoderTimeout(&t.keys);
    }
}

// One wait for key bytes (or a signal), up to `ms` (-1: for ever). A wait
// that runs out ends a half-received sequence.
void awaitKeys(int ms) {
    pollfd fds[2] = {{0, POLLIN, 0}, {signalFd, POLLIN, 0}};
    int n = poll(fds, signalFd >= 0 ? 2 : 1, ms);
    if (n == 0) keyDecoderTimeout(&t.keys);
    if (n > 0 && fds[1].revents)
        collectSignals();
    else if (n >= 0)
        ++looks; // none had come by the end of the wait
    if (n > 0 && fds[0].revents) readKeys();
}

// The two pictures hold the same cells; compared a machine word at a time.
bool sameCells(const Cell (*a)[screenCols], const Cell (*b)[screenCols]) {
    const char* x = reinterpret_cast<const char*>(a);
    const char* y = reinterpret_cast<const char*>(b);
    constexpr int size = screenRows * screenCols * sizeof(Cell);
    static_assert(size % 8 == 0, "the picture is whole words");
    for (int i = 0; i < size; i += 8) {
        uint64_t u, v;
        memcpy(&u, x + i, sizeof u);
        memcpy(&v, y + i, sizeof v);
        if (u != v) return false;
    }
    return true;
}

void finish() {
    if (t.finished) return;
    handleSignals(true);
    t.finished = true;
    if (t.outputLost) return endWithoutScreen();
    if (t.drawing) {
        do { // the last screen, and the way out, at once
            t.redrawDue = false;
            render();
            leaveTerminal();
        } while (t.redrawDue && !t.outputLost); // stopped on the way: once more
    } else {
        if (!t.textWritten || !sameCells(t.lastText, screen.cells)) writeText();
        if (t.textOnTty) writeAll(1, "\n", 1); // the shell's prompt on a line of its own
        leaveTerminal();
    }
    runExitReports();
}

// Descriptors 0 to 2 open before anything else takes one: a closed
// standard input would otherwise become the signal pipe or a terminfo
// file. Input closed reads as its end; output closed is a screen that
// cannot be written.
// One poll tells all three: a closed descriptor is POLLNVAL.
void openStandardDescriptors() {
    pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(fds, 3, 0) < 0) return;
    for (int fd = 0; fd <= 2; ++fd)
        if (fds[fd].revents & POLLNVAL) {
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);
            if (fd == 1) {
                t.outputLost = true;
                t.lostError = EBADF;
            }
        }
}

// The terminal on standard output once more, as a descriptor of our own
// (its own file status, so the shell's is left alone) that never blocks:
// a terminal that takes no output holds up a poll, which our signals cut
// short, not a write. Only the very terminal of standard output will do:
// a /dev/tty that is some other file (or our session's terminal when
// standard output is another), and the way through /proc for a pty's
// master side, which opens a new pty, are not used. Where it cannot be
// had, standard output itself. Our session's terminal is opened as
// /dev/tty, a third of the cost of the way through /proc.
int screenDescriptor() {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    struct stat out;
    if (fstat(1, &out) != 0 || !S_ISCHR(out.st_mode)) return 1;
    int fd = openat(AT_FDCWD, "/dev/tty", flags);
    if (fd >= 0) {
        unsigned device = 0; // the terminal behind /dev/tty, as the kernel numbers devices
        if (ioctl(fd, TIOCGDEV, &device) == 0 && major(device) == major(out.st_rdev) &&
            minor(device) == minor(out.st_rdev))
            return fd;
        close(fd);
    }
    unsigned ptyNumber;
    if (ioctl(1, TIOCGPTN, &ptyNumber) == 0) return 1; // a pty's master side
    fd = openat(AT_FDCWD, "/proc/self/fd/1", flags);
    if (fd < 0) return 1;
    struct stat again;
    if (fstat(fd, &again) == 0 && S_ISCHR(again.st_mode) && again.st_rdev == out.st_rdev) return fd;
    close(fd);
    return 1;
}

} // namespace

void terminalAtExit(void (*report)()) {
    if (exitReportCount < maxExitReports) exitReports[exitReportCount++] = report;
}

void platformStart() {
    openStandardDescriptors();
    t.screenFd = 1;
    t.keysFromTty = tcgetattr(0, &t.saved) == 0;
    bool utf8 = t.utf8 = localeIsUtf8();
    keyDecoderInit(&t.keys, utf8);
    winsize size{};
    bool outTty = ioctl(1, TIOCGWINSZ, &size) == 0; // a terminal, and its size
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
        terminalSize(&rows, &cols, &size);
        rendererInit(&t.renderer, &t.caps, glyphs, t.colour, rows, cols);
        prepareLeave();
        t.out.sink = toScreen;
    }
    t.textOnTty = !t.drawing && !t.outputLost && outTty;
    if (t.keysFromTty || t.drawing) {
        // The faults' handlers first: musl lets 33 and 34 through again when
        // a program sets its first handler.
        catchFaults();
        takeSignals();
        // Not before our signals are taken: a write held up must be cut short.
        if (t.drawing && signalFd >= 0) t.screenFd = screenDescriptor();
    } else
        catchPipe(); // a reader that has gone is a lost screen here too
    enterRaw();
    atexit(finish);
    if (t.outputLost) endWithoutScreen();
}

void platformShow() {
    if (t.finished) {
        collectSignals();
        if (int sig = endingSignalCaught()) endBySignal(sig);
        return;
    }
    // Read unless a wait has looked since the last screen: a screen that
    // comes after a computation alone, such as the print program's waits.
    handleSignals(looks == looksAtShow);
    looksAtShow = looks;
    draw();
}

int platformReadKey() {
    if (!t.drawing) writeText(); // a key wait: the screen the user answers
    for (;;) {
        int key = keyDecoderTake(&t.keys);
        if (key >= 0) return key;
        if (t.inputEnded) return keyEscape;     // so a script's end ends the program
        while (handleSignals(false)) repaint(); // the wait reads them
        awaitKeys(keyDecoderWaiting(&t.keys) ? keyEscapeWaitMs : -1);
    }
}

int platformKeyReady() {
    // The print loop looks here between rows: Ctrl-C, Ctrl-Z or a resize
    // is answered at once.
    for (bool look = true; handleSignals(look); look = false) draw();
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
