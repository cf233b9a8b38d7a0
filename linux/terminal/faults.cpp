#include "linux/terminal/faults.h"
#include "linux/large_state.h"
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// Never touched unless a fault comes: laid out with the large state, out of
// the way of the pages a run touches.
LARGE_STATE alignas(16) char faultStack[16384];

void onDeadline(int) {} // only cuts the handler's write short

} // namespace

void catchFaults(void (*onFault)(int)) {
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    sigaltstack(&stack, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onFault;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigfillset(&sa.sa_mask);
    // One call each: one that came ignored (sent, not raised) is put back.
    // The call fills `old` whenever it succeeds.
    for (int sig : faultSignals) {
        struct sigaction old;
        if (sigaction(sig, &sa, &old) == 0 && old.sa_handler == SIG_IGN)
            sigaction(sig, &old, nullptr);
    }
}

void writeWithin(int fd, const char* bytes, int n, int ms) {
    struct sigaction sa {};
    sa.sa_handler = onDeadline;
    sigaction(SIGALRM, &sa, nullptr);
    itimerval limit{};
    limit.it_value.tv_usec = ms * 1000;
    setitimer(ITIMER_REAL, &limit, nullptr);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    ssize_t ignored = write(fd, bytes, n);
    (void)ignored;
    limit.it_value.tv_usec = 0;
    setitimer(ITIMER_REAL, &limit, nullptr);
}

void actAsFault(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}
