#include "linux/terminal/signals.h"
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

volatile sig_atomic_t anySignalCaught;
volatile sig_atomic_t signalCaught[kernelSignals + 1];
unsigned signalLooks;
SignalSet ourSignals;
int signalFd = -1;

namespace {

// Every signal whose default action ends the process (signal(7)): each
// hands the terminal back first and then ends the program as it would have.
constexpr int endingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE,
                                 SIGALRM, SIGUSR1, SIGUSR2,   SIGXCPU, SIGXFSZ,
                                 SIGPROF, SIGPOLL, SIGVTALRM, SIGPWR,  SIGSTKFLT};
// The real-time signals, whose default also ends the process: the
// kernel's whole range, including those the C library keeps for itself
// (glibc's 32 and 33, musl's 32 to 34), which a single-threaded program
// can be sent all the same.
constexpr int firstRealTime = 32;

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

// A SIGPIPE that our own write to a reader that has gone raised is no
// ending signal: the write's EPIPE says the screen is lost, which ends the
// program with status 1 as every other lost screen. One sent by kill(1)
// ends it as the signal would. Where our signals are not taken (no
// terminal at all), this handler tells the two apart.
void onPipe(int sig, siginfo_t* info, void*) {
    if (info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    signalCaught[sig] = true;
    anySignalCaught = true;
}

} // namespace

void takeSignals() {
    SignalSet wanted = signalBit(SIGCONT) | signalBit(SIGWINCH);
    for (int sig : stopSignals) wanted |= signalBit(sig);
    wanted |= endingSet;
    SignalSet before = 0;
    if (maskSignals(SIG_BLOCK, wanted, &before) != 0) return;
    ourSignals = wanted & ~before;
    signalFd = static_cast<int>(
        syscall(SYS_signalfd4, -1, &ourSignals, sizeof ourSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    ++signalLooks; // nothing can have come yet
    if (signalFd < 0) {
        maskSignals(SIG_SETMASK, before, nullptr);
        ourSignals = 0;
    }
}

void catchPipe() {
    struct sigaction sa {};
    sa.sa_sigaction = onPipe;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    struct sigaction old; // filled whenever the call succeeds
    if (sigaction(SIGPIPE, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
        sigaction(SIGPIPE, &old, nullptr);
}

// A signal that came ignored stays ignored: we never change the action of
// these signals, so its action now is the one it came with (a blocked
// signal is queued even when ignored).
void readSignalFd() {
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
            signalCaught[sig] = true;
            anySignalCaught = true;
        }
        if (n < static_cast<ssize_t>(sizeof info)) return;
    }
}

int endingSignalCaught() {
    if (!anySignalCaught) return 0;
    for (int sig = 1; sig <= kernelSignals; ++sig)
        if (signalCaught[sig] && endsTheProgram(sig)) return sig;
    return 0;
}

// Its action is still the default one (an ignored one is never recorded),
// so sent again and let through, it acts.
void raiseDefault(int sig, bool wholeGroup) {
    if (sig == SIGPIPE) signal(sig, SIG_DFL); // onPipe's, where it has one
    kill(wholeGroup ? 0 : getpid(), sig);
    letThrough(sig);
    holdAgain(sig);
}

void letThrough(int sig) {
    maskSignals(SIG_UNBLOCK, signalBit(sig) & ourSignals, nullptr);
}

void holdAgain(int sig) {
    maskSignals(SIG_BLOCK, signalBit(sig) & ourSignals, nullptr);
}
