// The console back end for a Linux terminal: the cell model drawn with the
// terminal's own control strings (terminfo), keys read raw and decoded into
// the PC's codes, and the terminal handed back as it was on every way out.
// When standard output is no terminal that can be drawn on, each screen is
// written as plain text instead; when standard input is no terminal, its
// bytes are the keys and its end reads as Escape.
#include "keys.h"
#include "platform.h"
#include "screen.h"
#include "terminal_caps.h"
#include "terminal_render.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct {
    bool finished;    // the exit has handed the terminal back for good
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
    Cell lastText[screenRows][screenCols]; // and this was the last one
} t;

int wake[2] = {-1, -1}; // the signal handler's self-pipe
volatile sig_atomic_t caught[NSIG];
volatile sig_atomic_t anyCaught;

// Ends the program the way each of these would have ended it.
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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

void catchSignal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// Catches a signal unless it came ignored (nohup, a background job of a
// shell without job control): then it stays ignored.
void catchUnlessIgnored(int sig) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler != SIG_IGN) catchSignal(sig);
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

void writeAll(int fd, const char* bytes, int n) {
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= static_cast<int>(w);
        } else if (w < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(w < 0 && errno == EINTR)) {
            return; // the terminal is gone: nothing more to show
        }
    }
}

void toStdout(const char* bytes, int n, void*) {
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
// signals, as Ctrl-Break stayed the PC's.
void enterRaw() {
    if (!t.keysFromTty) return;
    termios raw = t.saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    t.raw = tcsetattr(0, TCSADRAIN, &raw) == 0;
}

// The terminal as the shell expects it: its colours, the cursor under the
// last screen, its own settings.
void leaveTerminal() {
    if (t.drawing) {
        renderLeave(&t.renderer, &t.out);
        outputFlush(&t.out); // with whatever the last frame left in it: one write
    }
    if (t.raw) tcsetattr(0, TCSADRAIN, &t.saved);
    t.raw = false;
}

void forgetScreen() {
    if (!t.drawing) return;
    int rows, cols;
    terminalSize(&rows, &cols);
    rendererForget(&t.renderer, rows, cols);
}

void draw() {
    if (!t.drawing) return;
    renderFrame(&t.renderer, screen, &t.out);
    outputFlush(&t.out);
}

// What the handler recorded, dealt with in the program's own flow. True
// when the terminal has to be drawn afresh.
bool handleSignals() {
    if (!anyCaught) return false;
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
        // continued: the settings may have been changed meanwhile
        if (t.keysFromTty) tcgetattr(0, &t.saved);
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
    for (int sig : fatalSignals)
        if (caught[sig]) {
            leaveTerminal();
            t.finished = true;
            raiseDefault(sig);
        }
    return repaint;
}

void writeText() {
    static char text[renderTextRoom];
    writeAll(1, text, renderText(screen, text));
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
    if (t.drawing) {
        renderFrame(&t.renderer, screen, &t.out); // the last screen, and the way out, at once
        leaveTerminal();
    } else {
        if (!t.textWritten || memcmp(t.lastText, screen.cells, sizeof t.lastText) != 0) writeText();
        leaveTerminal();
    }
}

} // namespace

void platformStart() {
    t.keysFromTty = isatty(0);
    bool utf8 = localeIsUtf8();
    keyDecoderInit(&t.keys, utf8);
    if (isatty(1) && capsLoad(nullptr, &t.caps) && t.caps.cup[0]) {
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
        t.out.sink = toStdout;
    }
    if (t.keysFromTty || t.drawing) {
        if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
        for (int sig : fatalSignals) catchUnlessIgnored(sig);
        catchUnlessIgnored(SIGTSTP);
        catchSignal(SIGCONT);
        catchSignal(SIGWINCH);
    }
    if (t.keysFromTty && tcgetattr(0, &t.saved) == 0) enterRaw();
    atexit(finish);
}

void platformShow() {
    if (t.finished) return;
    handleSignals();
    draw();
}

int platformReadKey() {
    if (!t.drawing) writeText(); // a key wait: the screen the user answers
    for (;;) {
        int key = keyDecoderTake(&t.keys);
        if (key >= 0) return key;
        if (t.inputEnded) return 27; // like Escape, so a script's end ends the program
        if (handleSignals()) draw();
        awaitKeys(keyDecoderWaiting(&t.keys) ? keyEscapeWaitMs : -1);
    }
}

int platformKeyReady() {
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
