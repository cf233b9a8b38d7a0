// The terminal's settings on standard input: raw while the program runs,
// as the shell had them whenever it is handed back. Only a process group
// in the terminal's foreground changes them; a background job stops itself
// first, as the terminal would have stopped it.
#pragma once
#include <signal.h>
#include <termios.h>

// Changed by the functions below alone; the checks that come first are
// made inline, as most calls find nothing to do.
struct TerminalSettings {
    bool keysFromTty;         // standard input is a terminal: raw while running
    bool raw;                 // our settings are in force on it
    termios saved;            // its settings as we found them, put back on every way out
    void (*endBySignal)(int); // the console's way out, for a signal that comes in a wait
};
extern TerminalSettings terminalSettings;

// Reads the settings as the shell left them. True when standard input is a
// terminal, whose settings are then ours while running. `endBySignal` ends
// the program as a signal that comes while it waits for the foreground
// would, the terminal handed back first; it does not return.
bool rawModeStart(void (*endBySignal)(int));
inline bool keysFromTerminal() {
    return terminalSettings.keysFromTty;
}

// Keys as they are typed: no echo, no line editing, Enter as CR, Ctrl-S and
// Ctrl-Q as keys.
void makeRaw();
inline void enterRaw() {
    if (terminalSettings.keysFromTty) makeRaw();
}
// The settings as we found them, and no longer ours until enterRaw.
void putSettingsBack();
inline void restoreSettings() {
    if (terminalSettings.raw) putSettingsBack();
}
// In a fault's handler: the same, with only a call that is safe there.
void restoreSettingsInHandler();
// After a stop: the settings as the shell has them now, which it may
// have changed meanwhile, are the ones to put back.
void keepShellSettings();
// The settings are handed back already, or were never ours to change.
inline void forgetSettings() {
    terminalSettings.raw = false;
}

// Our process group owns the terminal on `fd`: settings and output there
// are ours to change.
bool inForeground(int fd);

// Waits, stopped as the terminal stops a background job that tries `sig`
// (SIGTTOU: a change of settings; SIGTTIN: a read), until the program is
// in the foreground: true then; false where no stop comes and the terminal
// is left to allow or refuse.
bool waitForForeground(int sig = SIGTTOU);

// Output that a Ctrl-S typed ahead under the shell's settings has
// stopped, started again (nothing else is).
void restartStoppedOutput();
