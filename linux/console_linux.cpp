// The console back end for a Linux terminal: the cell model drawn with the
// terminal's own control strings (terminfo), keys read raw and decoded into
// the PC's codes, and the terminal handed back as it was on every way out.
// When standard output is no terminal that can be drawn on, each screen is
// written as plain text instead; when standard input is no terminal, its
// bytes are the keys and its end reads as Escape.
//
// This file keeps the console's state and is the only one that changes
// it. Beside it in terminal/: the signals, held blocked and read from a
// signalfd in the program's own flow (signals.h), and the faults, which
// cannot wait and have a handler (faults.h); the terminal's settings,
// raw while running (raw_mode.h); the descriptors, the screen's own among
// them (descriptors.h). Waits (a key, a terminal that takes no output) are
// polls that include the signalfd, and output to the terminal goes through
// a descriptor of our own that never blocks, so a signal still ends the
// program at once.
#include "console/platform.h"
#include "console/screen.h"
#include "linux/environment.h"
#include "linux/exit_reports.h"
#include "linux/large_state.h"
#include "linux/terminal/caps.h"
#include "linux/terminal/descriptors.h"
#include "linux/terminal/fallback.h"
#include "linux/terminal/faults.h"
#include "linux/terminal/info.h"
#include "linux/terminal/keys.h"
#include "linux/terminal/raw_mode.h"
#include "linux/terminal/render.h"
#include "linux/terminal/signals.h"
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The console as it stands. Set by platformStart, and changed by this
// file alone. Large state: the pages a run touches begin where the small
// state ends.
struct {
    // How the run ends.
    bool finished;   // the exit has handed the terminal back for good: nothing more is drawn
    bool ending;     // a signal or a lost screen ends the program: no more waits
    bool outputLost; // the screen cannot be written (ENOSPC, EIO, EPIPE, EBADF...)
    int lostError;   // and why, as errno had it
    // Where the screens go.
    bool drawing;       // standard output is a terminal we draw on
    int screenFd;       // where the screen goes: standard output, or our own
                        // non-blocking descriptor of the same terminal
    bool colour;        // the terminal drawn on shows colours
    TermCaps caps;      // what its description offers (or a built-in one's)
    KeyDecoder keys;    // the key bytes read so far, and the keystrokes they make
    bool inputEnded;    // no more key bytes will come: every further key is Escape
    bool textWritten;   // plain-text output: a screen has been written
    bool textOnTty;     // and it goes to a terminal we cannot draw on
    bool screenWritten; // a frame has gone to the terminal
    bool leaving;       // the way out is being written: a held-up write gives up soon
    bool redrawDue;     // the terminal was handed back meanwhile: draw it all afresh
    bool utf8;          // the locale's characters are UTF-8
    char leave[256];    // the way out, ready for a fault: the terminal's colours and
    int leaveLength;    // character set back, whatever a frame left in force; 0: none
    // Last, as the least of them is used: a frame fills the start of the
    // output buffer, and a terminal's run never looks at the plain text's
    // buffers. The pages of a run's state are then few, each one a fault
    // less. The terminal's description is read in where the drawing's
    // state is to go: it is done with once its key strings are taken, and
    // the renderer starts after that.
    union {
        struct {
            Renderer renderer; // what the terminal shows now, and how it is drawn
            Output out;        // the frame on its way, one write a frame
        } drawn;
        TermInfo description; // at the start: what the terminal's description holds
    };
    Cell lastText[screenRows][screenCols]; // plain text's last screen
    char text[renderTextRoom + 1];         // plain text on its way: a screen, after a line end
} t LARGE_STATE;

// `signalLooks` at the last platformShow.
unsigned looksAtShow;

// Told on standard error once the terminal is handed back.
constexpr int maxExitReports = 4;
void (*exitReports[maxExitReports])();
int exitReportCount;

void endBySignal(int sig);
void endWithoutScreen();
void stopBy(int sig, bool midWrite);

// On the way out, a terminal that takes no output gets this long.
constexpr int endingWriteMs = 100;

// Only calls that are safe in a handler: the settings as we found them,
// the colours and character set the last frame left put back, then the
// fault's own action. A terminal that takes no output gets the same
// tenth of a second for the way out as for the ending signals.
void onFault(int sig) {
    restoreSettingsInHandler();
    if (t.leaveLength > 0 && !t.finished)
        writeWithin(t.screenFd, t.leave, t.leaveLength, endingWriteMs);
    actAsFault(sig);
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
        if (ready >= 0 && !p[1].revents) signalsCovered();
        if (ready > 0 && p[1].revents) {
            collectSignals();
            if (int sig = endingSignalCaught()) {
                if (t.ending) return;
                endBySignal(sig);
            }
            if (t.leaving || !anySignalCaught) continue;
            for (int sig : stopSignals)
                if (signalCaught[sig]) {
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
        value = environmentValue(name);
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

// The terminal as the shell expects it: its colours, the cursor under the
// last screen, its own settings.
void leaveTerminal() {
    if (t.drawing && !t.outputLost) {
        renderLeave(&t.drawn.renderer, &t.drawn.out);
        outputFlush(&t.drawn.out); // with whatever the last frame left in it: one write
    }
    t.drawn.out.length = 0;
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
    bool ours = !keysFromTerminal() || inForeground(0);
    if (t.drawing && !inForeground(1)) t.outputLost = true; // not ours to write to
    if (ours) leaveTerminal();
    forgetSettings(); // in the background: never set up, or handed back already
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
// colours and the character set back to the terminal's own. Made once,
// as the renderer starts: by the renderer itself, then told to forget
// what that did, as it was. Made in the output buffer, empty and not yet
// given its sink, whose first page the first frame needs anyway.
void prepareLeave() {
    Renderer& r = t.drawn.renderer;
    r.lineMode = -1; // a crash can come mid-frame, with anything in force
    r.penBold = -1;
    r.penAttr = -1;
    Output& bytes = t.drawn.out;
    bytes.length = 0;
    bytes.sink = nullptr;
    renderLeave(&r, &bytes);
    int n = bytes.length < static_cast<int>(sizeof t.leave) ? bytes.length : 0;
    t.leaveLength = 0;
    memcpy(t.leave, bytes.data, n);
    t.leaveLength = n;
    bytes.length = 0;
    rendererForget(&r, r.rows, r.cols);
}

void forgetScreen() {
    if (!t.drawing) return;
    int rows, cols;
    terminalSize(&rows, &cols);
    rendererForget(&t.drawn.renderer, rows, cols);
}

// The screen, or in a window too small for it, a word on how large the
// window must be: a clipped picture would look like a broken program.
void render() {
    if (rendererTooSmall(&t.drawn.renderer))
        renderTooSmall(&t.drawn.renderer, screen, &t.drawn.out);
    else
        renderFrame(&t.drawn.renderer, screen, &t.drawn.out);
}

void draw() {
    if (!t.drawing) return;
    render();
    outputFlush(&t.drawn.out);
}

// Ctrl-Z, or a stop sent by kill(1): stopped with the terminal handed
// back (when it is ours), taken again once continued, and drawn afresh.
// In the middle of a write (`midWrite`) the way out is the one made for a
// crash, as whatever the frame left in force is not known, and a terminal
// that takes no output gets a tenth of a second for it.
void stopBy(int sig, bool midWrite) {
    for (int stop : stopSignals) signalCaught[stop] = 0;
    if (!keysFromTerminal() || inForeground(0)) {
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
    keepShellSettings();
    enterRaw();
    forgetScreen();
    signalCaught[SIGCONT] = 0;
    t.redrawDue = true;
}

// The signals that have come, dealt with in the program's own flow (read
// first when `look`; the waits read them as they come). True when the
// terminal has to be drawn afresh.
bool handleSignals(bool look) {
    if (look) collectSignals();
    if (!anySignalCaught) {
        bool redraw = t.redrawDue; // stopped in the middle of a write
        t.redrawDue = false;
        return redraw;
    }
    // One that ends the program goes first: a stopped background job that
    // `kill` continues must not stop again before it sees the SIGTERM.
    if (int sig = endingSignalCaught()) endBySignal(sig);
    anySignalCaught = false;
    bool repaint = false;
    if (signalCaught[SIGWINCH]) {
        signalCaught[SIGWINCH] = 0;
        forgetScreen();
        repaint = true;
    }
    for (int sig : stopSignals)
        if (signalCaught[sig]) stopBy(sig, false);
    if (t.redrawDue) {
        t.redrawDue = false;
        repaint = true;
    }
    if (signalCaught[SIGCONT]) { // continued after a stop we could not see coming
        signalCaught[SIGCONT] = 0;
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
    char* from = t.text + 1;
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
    } else if (error == EIO && keysFromTerminal() && !inForeground(0) &&
               waitForForeground(SIGTTIN)) {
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
        signalsCovered(); // none had come by the end of the wait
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

} // namespace

void terminalAtExit(void (*report)()) {
    if (exitReportCount < maxExitReports) exitReports[exitReportCount++] = report;
}

void platformStart() {
    if (openStandardDescriptors()) {
        t.outputLost = true;
        t.lostError = EBADF;
    }
    t.screenFd = 1;
    bool keysFromTty = rawModeStart(endBySignal);
    bool utf8 = t.utf8 = localeIsUtf8();
    keyDecoderInit(&t.keys, utf8);
    winsize size{};
    bool outTty = ioctl(1, TIOCGWINSZ, &size) == 0; // a terminal, and its size
    bool fromDescription = outTty && capsLoad(nullptr, &t.caps, &t.description);
    bool described = fromDescription || (outTty && capsFallback(environmentValue("TERM"), &t.caps));
    if (described && t.caps.cup[0]) {
        t.drawing = true;
        t.colour = t.caps.colors >= 8 &&
                   ((t.caps.setaf[0] && t.caps.setab[0]) || (t.caps.setf[0] && t.caps.setb[0]));
        Glyphs glyphs = utf8                              ? Glyphs::utf8
                        : rendererHasLineDrawing(&t.caps) ? Glyphs::lineDrawing
                                                          : Glyphs::ascii;
        if (fromDescription) capsAddKeys(&t.description, &t.keys);
        int rows, cols;
        terminalSize(&rows, &cols, &size);
        rendererInit(&t.drawn.renderer, &t.caps, glyphs, t.colour, rows, cols);
        prepareLeave();
        t.drawn.out.sink = toScreen;
    }
    t.textOnTty = !t.drawing && !t.outputLost && outTty;
    if (keysFromTty || t.drawing) {
        // The faults' handlers first: musl lets 33 and 34 through again when
        // a program sets its first handler.
        catchFaults(onFault);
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
    handleSignals(signalLooks == looksAtShow);
    looksAtShow = signalLooks;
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
