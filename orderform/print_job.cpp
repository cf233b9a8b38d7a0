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
// Any failure before step 3 ends the program without the status byte, which
// the program shows as "Printer not ready". Nothing is ever written to the
// terminal, and nothing waits for long.
#include <cups/cups.h>

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

const char jobStarted = 'J';
constexpr int connectTimeoutMs = 400;
constexpr double openingSeconds = 0.4; // the program stops waiting at 0.6 s
constexpr double rowSeconds = 5;       // per row, and for finishing the job

double deadline; // CLOCK_MONOTONIC seconds; the server gets no longer

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Called by libcups while it waits on the server: 0 gives up.
int keepWaiting(http_t*, void*) {
    return now() < deadline;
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
void writeRow(http_t* http, const char* row, size_t length) {
    deadline = now() + rowSeconds;
    if (cupsWriteRequestData(http, row, length) == HTTP_STATUS_CONTINUE) httpFlushWrite(http);
}

// Rows from stdin, each passed on whole once its LF has arrived. Returns
// how many bytes went to the server.
size_t copyRows(http_t* http) {
    size_t sent = 0;
    char buffer[8192];
    size_t held = 0;
    for (;;) {
        ssize_t n = read(0, buffer + held, sizeof buffer - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += static_cast<size_t>(n);
        size_t start = 0;
        for (size_t i = 0; i < held; ++i)
            if (buffer[i] == '\n') {
                writeRow(http, buffer + start, i + 1 - start);
                sent += i + 1 - start;
                start = i + 1;
            }
        memmove(buffer, buffer + start, held - start);
        held -= start;
        if (held == sizeof buffer) { // a row longer than the buffer: pass it on in parts
            writeRow(http, buffer, held);
            sent += held;
            held = 0;
        }
    }
    if (held) writeRow(http, buffer, held);
    return sent + held;
}

} // namespace

int main() {
    signal(SIGPIPE, SIG_IGN); // a server gone mid-job is an error, not our end
    cupsSetPasswordCB2(noPassword, nullptr);

    deadline = now() + openingSeconds;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr);
    if (!http) return 1;
    httpSetTimeout(http, 0.1, keepWaiting, nullptr);

    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (!dest || !ready(dest)) return 1;
    int job = cupsCreateJob(http, dest->name, "ADAPTIX order form", 0, nullptr);
    if (job <= 0) return 1;
    if (cupsStartDocument(http, dest->name, job, "order form", CUPS_FORMAT_TEXT, 1) !=
        HTTP_STATUS_CONTINUE) {
        deadline = now() + openingSeconds;
        cupsCancelJob2(http, dest->name, job, 0);
        return 1;
    }
    if (write(1, &jobStarted, 1) != 1) return 1;

    size_t sent = copyRows(http);
    deadline = now() + rowSeconds;
    ipp_status_t finished = cupsFinishDocument(http, dest->name);
    if (sent == 0) {
        // A key was already waiting at the first row: the server refuses an
        // empty document, so take the job out of the queue rather than leave
        // it pending there.
        cupsCancelJob2(http, dest->name, job, 0);
        return 0;
    }
    return finished == IPP_STATUS_OK ? 0 : 1;
}
