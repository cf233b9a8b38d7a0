#include "linux/terminal/raw_mode.h"
#include "linux/terminal/signals.h"
#include <termios.h>
#include <unistd.h>

TerminalSettings terminalSettings;

namespace {

// A change of settings from the background: with SIGTTOU let through, so
// the terminal allows or refuses it as it would any program's.
int setFromBackground(const termios* wanted) {
    letThrough(SIGTTOU);
    int result = tcsetattr(0, TCSANOW, wanted);
    holdAgain(SIGTTOU);
    return result;
}

} // namespace

bool rawModeStart(void (*endBySignal)(int)) {
    terminalSettings.endBySignal = endBySignal;
    terminalSettings.keysFromTty = tcgetattr(0, &terminalSettings.saved) == 0;
    return terminalSettings.keysFromTty;
}

// A background job leaves the settings and output alone: the terminal
// would stop it with SIGTTOU for each try.
bool inForeground(int fd) {
    static pid_t group; // never changed by us: asked once
    if (group == 0) group = getpgrp();
    pid_t owner = tcgetpgrp(fd);
    return owner < 0 || owner == group;
}

// With our signals blocked, a background job that the terminal stops
// would try again on being continued, however it was told to end
// meanwhile. So the job stops itself as the terminal would have, and on
// each continue first answers what has come (kill %1: SIGTERM, then
// SIGCONT). No stop comes where `sig` is ignored, or no shell is left to
// continue the group.
bool waitForForeground(int sig) {
    while (!inForeground(0)) {
        struct sigaction action {};
        if (sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
        signalCaught[SIGCONT] = false;
        raiseDefault(sig, true);
        collectSignals();
        if (int ending = endingSignalCaught()) terminalSettings.endBySignal(ending);
        if (!signalCaught[SIGCONT]) return false; // never stopped
        signalCaught[SIGCONT] = false;
    }
    return true;
}

// The terminal's interrupt, quit and suspend keys stay signals, as
// Ctrl-Break stayed the PC's. At once, without waiting for output to
// drain: only input settings change, and a Ctrl-S typed ahead under the
// shell's settings may have stopped the output, which waiting would then
// wait for for ever; with IXON off the terminal starts it again.
void makeRaw() {
    bool foreground = waitForForeground();
    termios raw = terminalSettings.saved;
    raw.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalSettings.raw =
        (foreground ? tcsetattr(0, TCSANOW, &raw) : setFromBackground(&raw)) == 0;
}

// At once: only input settings are ours, so output still on its way is
// not affected, and waiting for it, which a terminal that takes none
// would hold up for ever, gains nothing.
void putSettingsBack() {
    if (inForeground(0))
        tcsetattr(0, TCSANOW, &terminalSettings.saved);
    else
        setFromBackground(&terminalSettings.saved);
    terminalSettings.raw = false;
}

void restoreSettingsInHandler() {
    if (terminalSettings.raw) tcsetattr(0, TCSANOW, &terminalSettings.saved);
}

void keepShellSettings() {
    if (terminalSettings.keysFromTty && inForeground(0)) tcgetattr(0, &terminalSettings.saved);
}

// A Ctrl-S typed ahead stops the terminal's output under the shell's
// settings, and the terminal can still act on one after ours are made:
// it looks ahead at bytes it has not yet taken in, and a look begun
// before our settings ends after them. Nothing would start the output
// again (our Ctrl-Q is a key). So flow control is turned on and off, which
// the terminal answers by starting output that a Ctrl-S stopped, and only
// that (a stop by tcflow, or a reader that is slow, stays as it is).
void restartStoppedOutput() {
    if (!terminalSettings.raw || !inForeground(0)) return;
    termios flow;
    if (tcgetattr(0, &flow) != 0) return;
    flow.c_iflag |= IXON;
    tcsetattr(0, TCSANOW, &flow);
    flow.c_iflag &= ~IXON;
    tcsetattr(0, TCSANOW, &flow);
}
