// The console's signals. The signals that end a program, and the
// terminal's own (Ctrl-Z and the other stops, a resize, a continue), are
// held blocked and read from a signalfd in the program's own flow: two
// system calls at start for some fifty signals, where a handler each would
// take one call per signal. The console's waits poll signalFd with what
// they wait for, so a signal cuts any of them short. Faults cannot wait:
// they keep a handler of their own (faults.h).
#pragma once
#include <signal.h>
#include <stdint.h>

// Signals as the kernel takes them: signal n is bit n - 1 of 64.
using SignalSet = uint64_t;
constexpr SignalSet signalBit(int sig) {
    return SignalSet{1} << (sig - 1);
}
constexpr int kernelSignals = 64;

// The stops a program may answer: each hands the terminal back first.
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Kept by the functions below; the console and its parts read them, and
// clear each signal they have answered.
extern int signalFd;         // our signals, read as they come; -1 where not taken
extern SignalSet ourSignals; // blocked by us and read there (not those that came blocked)
extern unsigned signalLooks; // times they were read, or a wait covered them
extern volatile sig_atomic_t signalCaught[kernelSignals + 1]; // come and not yet answered
extern volatile sig_atomic_t anySignalCaught;                 // one of them is set

// Our signals held blocked and readable from signalFd; one that came
// blocked stays blocked and is left alone. Without a signalfd the signals
// keep their own actions. After catchFaults: musl lets its own real-time
// signals through again when a program sets its first handler.
void takeSignals();

// Where our signals are not taken (no terminal at all): a SIGPIPE that our
// own write raised is no ending signal (the write's EPIPE tells), one sent
// by kill(1) is caught as the signalfd would have it.
void catchPipe();

// Every one of our signals that has come, recorded in signalCaught.
void readSignalFd();
inline void collectSignals() {
    ++signalLooks;
    if (signalFd >= 0) readSignalFd();
}
// A wait that none came in covered them as a read would have.
inline void signalsCovered() {
    ++signalLooks;
}
// A caught signal that ends the program, or 0.
int endingSignalCaught();

// The signal's own action, now: a stop returns when the shell continues
// us, the others end the program. Sent to the process, or with
// `wholeGroup` to its process group as the terminal sends its stops.
void raiseDefault(int sig, bool wholeGroup = false);

// `sig`, where it is ours, let through for a call that the kernel answers
// with it (a change of settings from the background), then held again.
void letThrough(int sig);
void holdAgain(int sig);
