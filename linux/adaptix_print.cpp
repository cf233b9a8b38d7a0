// adaptix-print: sends the order form to the user's default CUPS destination
// as one text/plain job. Started by the program when it opens the printer:
// stdin and stdout are one end of a socket pair with it.
//
//   1. Connect to the server (CUPS_SERVER, client.conf or the local socket)
//      and pick the destination every CUPS client would (LPDEST, PRINTER,
//      lpoptions, the server's default).
//   2. Refuse a destination that is stopped or not accepting jobs; create the
//      job and start its one document. Only then write the status byte.
//   3. Pass each row (ended by LF) to the server as it arrives.
//   4. At end of input, finish the document (or cancel the job when no row
//      came at all).
//
// Any failure before the job exists ends the program without the status
// byte, which the program shows as "Printer not ready". Once a job exists
// it is finished or cancelled before this program ends, whatever ends it:
// the server failing or going silent past the job's one deadline, the
// status byte that cannot be sent, Ctrl-C or a hangup (which reach this
// program too), a SIGTERM from the program, or the program's death.
// Nothing is ever written to the terminal, and nothing waits for long.
#include <cups/cups.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

const char jobStarted = 'J';
constexpr int connectTimeoutMs = 400;
// Reaching the server and finding the destination ready: past this the
// printer is not ready.
constexpr double openingSeconds = 0.4;
// Creating the job and starting its document, on a server that answers
// but slowly.
constexpr double startSeconds = 3;
// The whole job once started, every row and the finish: one deadline, not
// one per row. The program waits for us a little longer than this.
constexpr double jobSeconds = 3;
// Cancelling, on a connection of its own; its connect may take longer
// than the first, the server being busy with the job.
constexpr double cancelSeconds = 1.5;
constexpr int cancelConnectTimeoutMs = 1000;

double deadline; // CLOCK_MONOTONIC seconds; the server gets no longer

// Ctrl-C, a hangup, SIGTERM from the program, or the program's death
// (PR_SET_PDEATHSIG): the job is to be cancelled.
volatile sig_atomic_t stopRequested;
// Continued after a stop (Ctrl-Z stops the program and us together): the
// time stopped does not count against the job.
volatile sig_atomic_t continued;
// The job is being created (a stop waits for its number, or the server
// would keep a job we could not name to cancel) or cancelled: a stop asked
// for now changes nothing.
bool mustFinish;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void onStop(int) {
    stopRequested = 1;
}

void onContinue(int) {
    continued = 1;
}

sigset_t stopSignals; // held blocked, so that no libcups call is cut short

// The handlers record, the signals stay blocked: a signal landing inside a
// libcups call would make it fail (EINTR) and lose, say, the number of a
// job just created. They are let in only in takeSignals.
void catchSignals() {
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = onStop;
    const int stops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    sigemptyset(&stopSignals);
    for (int sig : stops) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&stopSignals, sig);
    }
    sa.sa_handler = onContinue;
    sigaction(SIGCONT, &sa, nullptr);
    sigaddset(&stopSignals, SIGCONT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN); // a server or program gone is an error, not our end
}

// Lets the signals that came meanwhile reach their handlers.
void takeSignals() {
    sigset_t before;
    sigprocmask(SIG_UNBLOCK, &stopSignals, &before);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Reaching the server took too long: no job exists yet, so there is
// nothing to cancel. (libcups may try a request more than once, each
// try with its own wait, so its timeout alone does not bound this.)
void onOpeningTooLong(int) {
    _exit(1);
}

void limitOpening(double seconds) {
    signal(SIGALRM, onOpeningTooLong);
    itimerval limit{};
    limit.it_value.tv_sec = static_cast<time_t>(seconds);
    limit.it_value.tv_usec = static_cast<suseconds_t>((seconds - limit.it_value.tv_sec) * 1e6);
    setitimer(ITIMER_REAL, &limit, nullptr);
}

// Whether to go on waiting: not when a stop was asked for or the
// deadline has passed. After a stop the job gets its time again.
bool inTime() {
    if (!mustFinish) takeSignals(); // they wait while a job is created or cancelled
    if (continued) {
        continued = 0;
        if (deadline < now() + jobSeconds) deadline = now() + jobSeconds;
    }
    return (mustFinish || !stopRequested) && now() < deadline;
}

// Called by libcups while it waits on the server: 0 gives up.
int keepWaiting(http_t*, void*) {
    return inTime();
}

// Never ask for a password: there is no one to ask.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

bool isTrue(const char* value) {
    return value && strcmp(value, "true") == 0;
}

// The destination as the server reported it: 5 is IPP printer-state
// "stopped".
bool ready(const cups_dest_t* dest) {
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    return state && strcmp(state, "5") != 0 && isTrue(accepting);
}

// libcups keeps small writes in its buffer until it fills: flush, so the
// row is at the server before the program looks at the keyboard again.
// False once the server has failed or the job's time is up.
bool writeRow(http_t* http, const char* row, size_t length) {
    if (!inTime() || cupsWriteRequestData(http, row, length) != HTTP_STATUS_CONTINUE) return false;
    return httpFlushWrite(http) >= 0 && inTime();
}

// Waits for rows from the program until the job's deadline; false when
// the job is to stop instead.
bool awaitRows() {
    for (;;) {
        if (!inTime()) return false;
        int ms = static_cast<int>((deadline - now()) * 1000) + 1;
        pollfd p = {0, POLLIN, 0};
        int n = poll(&p, 1, ms > 100 ? 100 : ms);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Rows from stdin, each passed on whole once its LF has arrived, until
// the program closes its end. Sets *sent to how many bytes went to the
// server; false when the job is to be cancelled.
bool copyRows(http_t* http, size_t* sent) {
    *sent = 0;
    char buffer[8192];
    size_t held = 0;
    for (;;) {
        if (!awaitRows()) return false;
        ssize_t n = read(0, buffer + held, sizeof buffer - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        held += static_cast<size_t>(n);
        size_t start = 0;
        for (size_t i = 0; i < held; ++i)
            if (buffer[i] == '\n') {
                if (!writeRow(http, buffer + start, i + 1 - start)) return false;
                *sent += i + 1 - start;
                start = i + 1;
            }
        memmove(buffer, buffer + start, held - start);
        held -= start;
        if (held == sizeof buffer) { // a row longer than the buffer: pass it on in parts
            if (!writeRow(http, buffer, held)) return false;
            *sent += held;
            held = 0;
        }
    }
    if (held && !writeRow(http, buffer, held)) return false;
    *sent += held;
    return true;
}

// Takes the job out of the queue, on a connection of its own: the job's
// own may be stuck in the middle of its document.
void cancelJob(const char* dest, int job) {
    mustFinish = true;
    deadline = now() + cancelSeconds;
    while (now() < deadline) {
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                    1, cancelConnectTimeoutMs, nullptr);
        if (!http) return;
        httpSetTimeout(http, 0.1, keepWaiting, nullptr);
        bool done = cupsCancelJob2(http, dest, job, 0) == IPP_STATUS_OK ||
                    cupsLastError() == IPP_STATUS_ERROR_NOT_POSSIBLE || // ended already
                    cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
        httpClose(http);
        if (done) return;
    }
}

} // namespace

int main(int argc, char** argv) {
    catchSignals();
    // The program's death is a stop too; it may have died before this.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc > 1 && getppid() != static_cast<pid_t>(atol(argv[1]))) return 1;
    cupsSetPasswordCB2(noPassword, nullptr);

    deadline = now() + openingSeconds;
    limitOpening(openingSeconds);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr);
    if (!http) return 1;
    httpSetTimeout(http, 0.1, keepWaiting, nullptr);

    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest || !ready(dest)) return 1;
    limitOpening(0); // from here on there is a job to cancel, if anything fails
    deadline = now() + startSeconds;
    mustFinish = true;
    int job = cupsCreateJob(http, dest->name, "ADAPTIX order form", 0, nullptr);
    mustFinish = false;
    if (job <= 0) return 1;
    if (cupsStartDocument(http, dest->name, job, "order form", CUPS_FORMAT_TEXT, 1) !=
            HTTP_STATUS_CONTINUE ||
        !inTime()) {
        cancelJob(dest->name, job);
        return 1;
    }
    deadline = now() + jobSeconds;
    ssize_t told;
    do told = write(1, &jobStarted, 1);
    while (told < 0 && errno == EINTR);
    if (told != 1) { // the program has gone or given up on us
        cancelJob(dest->name, job);
        return 1;
    }

    size_t sent = 0;
    if (!copyRows(http, &sent)) {
        cancelJob(dest->name, job);
        return 1;
    }
    ipp_status_t finished = cupsFinishDocument(http, dest->name);
    if (sent == 0) {
        // A key was already waiting at the first row: the server refuses an
        // empty document, so take the job out of the queue rather than leave
        // it pending there.
        cancelJob(dest->name, job);
        return 0;
    }
    takeSignals();
    if (finished != IPP_STATUS_OK || stopRequested) {
        // Not taken in time, or stopped while it was being taken: a job the
        // server may still hold is cancelled (a completed one stays so).
        cancelJob(dest->name, job);
        return 1;
    }
    return 0;
}
