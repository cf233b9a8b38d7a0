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
// program too, unless the caller ignored them), a SIGTERM from the program,
// or the program's death. A job whose creation the server does not answer
// in time is looked for by the UUID it was given, and cancelled.
// Nothing is ever written to the terminal, and nothing waits for long.
// Why a job failed goes to standard error, one line, with the server's
// words and every other word from outside shown without their control
// characters; the program shows it once the terminal is handed back.
#include "linux/shown_text.h"

#include <cups/cups.h>

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

const char jobStarted = 'J';
const char jobName[] = "ADAPTIX order form";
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
// How long libcups waits on the server before it asks keepWaiting whether
// to go on. Its reader of an answer also waits this long at most for each
// further piece of the answer, asking nothing: a server whose answer comes
// in pieces further apart loses the request. Half a second, which a busy
// server's pauses fit in, and a stop or a deadline is still acted on
// within it.
constexpr double waitSeconds = 0.5;

double deadline; // CLOCK_MONOTONIC seconds; the server gets no longer

// "adaptix: " and the words given, as one line for standard error in
// `out` (`room` bytes): its length. Control characters are shown as escapes.
int formatLine(char* out, size_t room, const char* format, va_list args) {
    char line[1024];
    int n = snprintf(line, sizeof line, "adaptix: ");
    n += vsnprintf(line + n, sizeof line - n, format, args);
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
    ShownText shown =
        shownText(line, static_cast<size_t>(n), out, room - 1, shownTextUtf8(), false, false);
    out[shown.length] = '\n';
    return static_cast<int>(shown.length) + 1;
}

int formatLine(char* out, size_t room, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int formatLine(char* out, size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = formatLine(out, room, format, args);
    va_end(args);
    return n;
}

// One line on standard error: "adaptix: " and the words given.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    char line[4 * 1024 + 1];
    va_list args;
    va_start(args, format);
    int n = formatLine(line, sizeof line, format, args);
    va_end(args);
    ssize_t ignored = write(2, line, static_cast<size_t>(n));
    (void)ignored;
}

// The server as a user would name it: its socket's path, or host:port.
const char* serverName() {
    static char name[1100];
    const char* server = cupsServer();
    if (server[0] == '/')
        snprintf(name, sizeof name, "%s", server);
    else
        snprintf(name, sizeof name, "%s:%d", server, ippPort());
    return name;
}

// Why the server could not be reached: libcups reports every failed
// connect as "Host is down", so the first address is tried once more here
// for the system's own reason (no such socket, connection refused...).
const char* unreachableReason() {
    char port[16];
    snprintf(port, sizeof port, "%d", ippPort());
    http_addrlist_t* addresses = httpAddrGetList(cupsServer(), AF_UNSPEC, port);
    if (!addresses) return cupsLastErrorString(); // the name is not known
    const http_addr_t& address = addresses->addr;
    int error = EHOSTDOWN;
    int fd = socket(httpAddrFamily(const_cast<http_addr_t*>(&address)),
                    SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address),
                    static_cast<socklen_t>(httpAddrLength(&address))) == 0) {
            error = 0;
        } else if (errno == EINPROGRESS) {
            pollfd p = {fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            if (poll(&p, 1, connectTimeoutMs) <= 0)
                error = ETIMEDOUT;
            else
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        } else {
            error = errno;
        }
        close(fd);
    }
    httpAddrFreeList(addresses);
    return error ? strerror(error) : "it closed the connection";
}

// Said by the SIGALRM handler, so made beforehand.
char openingTooLongLine[4 * 1024 + 1];
int openingTooLongLength;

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

pid_t program; // our parent, the program

// SIGTERM where the caller ignored it: a stop only when the program sends
// it, or its death does (which the kernel sends as if from it).
void onProgramsStop(int, siginfo_t* info, void*) {
    if (info->si_pid == program) stopRequested = 1;
}

void onContinue(int) {
    continued = 1;
}

sigset_t stopSignals; // held blocked, so that no libcups call is cut short

// The handlers record, the signals stay blocked: a signal landing inside a
// libcups call would make it fail (EINTR) and lose, say, the number of a
// job just created. They are let in only in takeSignals.
// Ctrl-C, Ctrl-\ and a hangup come to the program's whole job: one that
// the caller ignored (nohup's SIGHUP, a background job's SIGINT) stays
// ignored here, as it does in the program, which carries on. SIGTERM is
// also the program's own word to stop, and its death's: where the caller
// ignored it, only that one counts.
void catchSignals() {
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    const int stops[] = {SIGINT, SIGHUP, SIGQUIT, SIGTERM};
    sigemptyset(&stopSignals);
    for (int sig : stops) {
        struct sigaction before {};
        bool ignored = sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
        if (ignored && sig != SIGTERM) continue;
        sa.sa_flags = ignored ? SA_SIGINFO : 0;
        if (ignored)
            sa.sa_sigaction = onProgramsStop;
        else
            sa.sa_handler = onStop;
        sigaction(sig, &sa, nullptr);
        sigaddset(&stopSignals, sig);
    }
    sa.sa_flags = 0;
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
    ssize_t ignored = write(2, openingTooLongLine, static_cast<size_t>(openingTooLongLength));
    (void)ignored;
    _exit(1);
}

void limitOpening(double seconds) {
    if (seconds > 0) {
        openingTooLongLength =
            formatLine(openingTooLongLine, sizeof openingTooLongLine,
                       "the print server %s did not answer within %.1f s", serverName(), seconds);
    }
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
    if (state && strcmp(state, "5") != 0 && isTrue(accepting)) return true;
    // CUPS's own words for it, where it has any.
    const char* message = cupsGetOption("printer-state-message", dest->num_options, dest->options);
    const char* reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options);
    const char* why = message && *message ? message : reasons && *reasons ? reasons : "";
    say("printer %s %s%s%s", dest->name,
        !state || strcmp(state, "5") == 0 ? "is stopped" : "is not accepting jobs",
        *why ? ": " : "", why);
    return false;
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

// The destination's URI as a request names it: on the server we talk to,
// where "localhost" stands for it.
void destUri(const char* dest, char* uri, size_t size) {
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, static_cast<int>(size), "ipp", nullptr, "localhost",
                     ippPort(), "/printers/%s", dest);
}

// Our job among the jobs on `dest` not yet ended, by the UUID it was given:
// its number, 0 when there is none, -1 when the server did not answer.
int findJob(http_t* http, const char* dest, const char* uuid) {
    char uri[HTTP_MAX_URI];
    destUri(dest, uri, sizeof uri);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    static const char* const wanted[] = {"job-id", "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    ipp_t* answer = cupsDoRequest(http, request, "/");
    if (!answer || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        bool none = answer && ippGetStatusCode(answer) == IPP_STATUS_ERROR_NOT_FOUND;
        ippDelete(answer);
        return none ? 0 : -1;
    }
    // One group of attributes per job, each job's in any order.
    int found = 0, id = 0;
    bool ours = false;
    for (ipp_attribute_t* a = ippFirstAttribute(answer);; a = ippNextAttribute(answer)) {
        const char* name = a ? ippGetName(a) : nullptr;
        if (!name) { // the end of a job's group, or of them all
            if (ours && id > 0) found = id;
            ours = false;
            id = 0;
            if (!a) break;
        } else if (strcmp(name, "job-id") == 0) {
            id = ippGetInteger(a, 0);
        } else if (strcmp(name, "job-uuid") == 0) {
            const char* value = ippGetString(a, 0, nullptr);
            ours = value && strcmp(value, uuid) == 0;
        }
    }
    ippDelete(answer);
    return found;
}

// Takes the job out of the queue, on a connection of its own: the job's
// own may be stuck in the middle of its document. A job whose number never
// came (*job 0) is looked for by its UUID first, for as long as the
// cancelling may take: the server may be slow to make it. What became of it:
enum class Cancel { done, endedAlready, gone, notFound, unanswered };
Cancel cancelJob(const char* dest, int* job, const char* uuid = nullptr) {
    mustFinish = true;
    deadline = now() + cancelSeconds;
    bool answered = false; // the server has answered a look for the job
    while (now() < deadline) {
        int left = static_cast<int>((deadline - now()) * 1000) + 1;
        http_t* http =
            httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         left < cancelConnectTimeoutMs ? left : cancelConnectTimeoutMs, nullptr);
        if (!http) return Cancel::unanswered;
        httpSetTimeout(http, waitSeconds, keepWaiting, nullptr);
        if (*job <= 0) {
            int found = findJob(http, dest, uuid);
            answered = answered || found >= 0;
            if (found <= 0) {
                httpClose(http);
                if (found == 0) usleep(50000); // and look once more
                continue;
            }
            *job = found;
        }
        ipp_status_t answer = cupsCancelJob2(http, dest, *job, 0);
        httpClose(http);
        if (answer == IPP_STATUS_OK) return Cancel::done;
        if (answer == IPP_STATUS_ERROR_NOT_POSSIBLE) return Cancel::endedAlready;
        if (answer == IPP_STATUS_ERROR_NOT_FOUND) return Cancel::gone;
    }
    return *job <= 0 && answered ? Cancel::notFound : Cancel::unanswered;
}

// Cancels a job that failed, and says why and what became of it.
void cancelFailed(const char* dest, int job, const char* why, const char* uuid = nullptr) {
    switch (cancelJob(dest, &job, uuid)) {
    case Cancel::done:
        say("%s: job %d on %s cancelled, not printed", why, job, dest);
        break;
    case Cancel::endedAlready:
        say("%s: job %d on %s had already ended on the server", why, job, dest);
        break;
    case Cancel::gone:
        say("%s: job %d on %s is no longer on the server", why, job, dest);
        break;
    case Cancel::notFound:
        say("%s: no job was left on %s", why, dest);
        break;
    case Cancel::unanswered:
        if (job > 0)
            say("%s: job %d on %s could not be cancelled", why, job, dest);
        else
            say("%s: a held job may be left on %s", why, dest);
        break;
    }
}

// Descriptors 0 to 2 open before libcups takes one: run on its own with
// standard output closed, the connection to the server would become
// descriptor 1 and get the status byte.
void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF &&
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            _exit(1);
}

// The server's answer to the document's end: the job is the server's once
// it has confirmed it, within the job's deadline.
bool confirmed(http_t* http, const char* dest) {
    char resource[1024];
    snprintf(resource, sizeof resource, "/printers/%s", dest);
    ipp_t* answer = cupsGetResponse(http, resource);
    bool ok = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE && inTime();
    ippDelete(answer);
    return ok;
}

// Why a step with the server failed, into `out`: the stop asked for, the
// step's time run out (`late`, and its `seconds`), or what went wrong
// (`failed`, and why: the server's own words where it gave any, else the
// connection's error).
const char* whyFailed(char* out, size_t size, http_t* http, const char* late, double seconds,
                      const char* failed) {
    if (stopRequested) {
        snprintf(out, size, "printing stopped");
    } else if (now() >= deadline) {
        snprintf(out, size, "%s within %.0f s", late, seconds);
    } else {
        int error = httpError(http);
        snprintf(out, size, "%s (%s)", failed,
                 cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? cupsLastErrorString()
                 : error                                         ? strerror(error)
                                                                 : "the connection was closed");
    }
    return out;
}

// A name for the job that no other has: should the answer to its creation,
// which holds its number, not come, the job is found by it.
void makeUuid(char* out, size_t size) {
    unsigned char b[16];
    if (getrandom(b, sizeof b, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof b)) {
        // No randomness yet (early at boot): the time and our pid.
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        unsigned long long mix[2] = {static_cast<unsigned long long>(t.tv_sec) ^
                                         (static_cast<unsigned long long>(getpid()) << 40),
                                     static_cast<unsigned long long>(t.tv_nsec)};
        memcpy(b, mix, sizeof b);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4, random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    snprintf(out, size,
             "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
             b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
             b[14], b[15]);
}

// The printable part of the destination's default sheet, in inches: the
// user's own choice (lpoptions' media), else the server's default.
bool printableSize(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, double* wide,
                   double* tall) {
    // cups_size_t and media-col are in hundredths of a millimetre
    constexpr double perInch = 2540;
    cups_size_t size;
    const char* chosen = cupsGetOption("media", dest->num_options, dest->options);
    if (chosen && cupsGetDestMediaByName(http, dest, info, chosen, 0, &size)) {
        *wide = (size.width - size.left - size.right) / perInch;
        *tall = (size.length - size.top - size.bottom) / perInch;
        return true;
    }
    ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col");
    ipp_t* media = col ? ippGetCollection(col, 0) : nullptr;
    ipp_attribute_t* sizeAttr =
        media ? ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
    ipp_t* dimensions = sizeAttr ? ippGetCollection(sizeAttr, 0) : nullptr;
    if (!dimensions) return false;
    auto value = [](ipp_t* in, const char* name) {
        ipp_attribute_t* a = ippFindAttribute(in, name, IPP_TAG_INTEGER);
        return a ? ippGetInteger(a, 0) : 0;
    };
    *wide = (value(dimensions, "x-dimension") - value(media, "media-left-margin") -
             value(media, "media-right-margin")) /
            perInch;
    *tall = (value(dimensions, "y-dimension") - value(media, "media-top-margin") -
             value(media, "media-bottom-margin")) /
            perInch;
    return true;
}

// Options for the server's text filters, so that the form's 80 columns
// and 60 rows fit the printable part of the sheet: 10 characters and 6
// lines an inch where they fit (Letter), closer where the sheet is
// narrower or shorter (A4 is 7.77 inches wide within its margins). A raw
// queue passes the bytes on and ignores them.
int textOptions(http_t* http, cups_dest_t* dest, cups_option_t** options) {
    int n = 0;
    *options = nullptr;
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
    double wide, tall;
    if (info && printableSize(http, dest, info, &wide, &tall)) {
        char value[16];
        if (wide > 1 && wide * 10 < 80) {
            snprintf(value, sizeof value, "%.1f", ceil(80 / wide * 10 + 0.5) / 10);
            n = cupsAddOption("cpi", value, n, options);
        }
        if (tall > 1 && tall * 6 < 60) {
            snprintf(value, sizeof value, "%.1f", ceil(60 / tall * 10 + 0.5) / 10);
            n = cupsAddOption("lpi", value, n, options);
        }
    }
    cupsFreeDestInfo(info);
    return n;
}

// The job, created and its document started; 0 when it could not be.
int startJob(http_t* http, cups_dest_t* dest) {
    deadline = now() + startSeconds;
    cups_option_t* options;
    int count = textOptions(http, dest, &options);
    takeSignals();
    if (stopRequested) {
        cupsFreeOptions(count, options);
        say("printing stopped before a job was made");
        return 0;
    }
    char uuid[64];
    makeUuid(uuid, sizeof uuid);
    count = cupsAddOption("job-uuid", uuid, count, &options);
    mustFinish = true; // a stop waits for the job's number
    int job = cupsCreateJob(http, dest->name, jobName, count, options);
    bool late = now() >= deadline;
    ipp_status_t error = cupsLastError();
    mustFinish = false;
    cupsFreeOptions(count, options);
    char why[1200];
    if (job <= 0 && !late && error != IPP_STATUS_ERROR_INTERNAL &&
        error != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
        // The server's answer: no job was made.
        say("printer %s refused the job: %s", dest->name, cupsLastErrorString());
        return 0;
    }
    if (job <= 0) {
        // No answer in time, or the connection lost before it came: the job
        // may be on the server all the same, held and empty. Found and
        // cancelled by its UUID.
        if (late)
            snprintf(why, sizeof why, "the print server %s did not answer within %.0f s",
                     serverName(), startSeconds);
        else
            snprintf(why, sizeof why, "the print server %s did not answer (%s)", serverName(),
                     cupsLastErrorString());
        cancelFailed(dest->name, 0, why, uuid);
        return 0;
    }
    if (cupsStartDocument(http, dest->name, job, "order form", CUPS_FORMAT_TEXT, 1) !=
            HTTP_STATUS_CONTINUE ||
        !inTime()) {
        char failed[600];
        snprintf(failed, sizeof failed, "printer %s did not take the document", dest->name);
        whyFailed(why, sizeof why, http, failed, startSeconds, failed);
        cancelFailed(dest->name, job, why);
        return 0;
    }
    return job;
}

// Sends the form once the job has started; the program's status.
int printForm(http_t* http, const cups_dest_t* dest, int job) {
    deadline = now() + jobSeconds;
    ssize_t told;
    do told = write(1, &jobStarted, 1);
    while (told < 0 && errno == EINTR);
    if (told != 1) { // the program has gone or given up on us
        cancelJob(dest->name, &job);
        return 1;
    }

    size_t sent = 0;
    char why[600];
    if (!copyRows(http, &sent)) {
        cancelFailed(dest->name, job,
                     whyFailed(why, sizeof why, http, "the server did not take the form",
                               jobSeconds, "the server did not take the form"));
        return 1;
    }
    if (sent == 0) {
        // A key was already waiting at the first row: the server refuses an
        // empty document, so take the job out of the queue rather than leave
        // it pending there.
        cupsFinishDocument(http, dest->name);
        cancelJob(dest->name, &job);
        return 0;
    }
    bool taken = confirmed(http, dest->name); // the document's end, and the answer to it
    takeSignals();
    if (!taken || stopRequested) {
        // Not confirmed in time, or stopped while it was being taken: a job
        // the server may still hold is cancelled (a completed one stays so).
        cancelFailed(dest->name, job,
                     whyFailed(why, sizeof why, http, "the server did not confirm the form",
                               jobSeconds, "the server refused the form"));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    openStandardDescriptors();
    program = getppid();
    catchSignals();
    // The program's death is a stop too; it may have died before this.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc > 1 && getppid() != static_cast<pid_t>(atol(argv[1]))) return 1;
    cupsSetPasswordCB2(noPassword, nullptr);

    deadline = now() + openingSeconds;
    limitOpening(openingSeconds);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr);
    if (!http) {
        limitOpening(0); // the reason's own try has its own bound
        say("no print server answers at %s: %s", serverName(), unreachableReason());
        return 1;
    }
    httpSetTimeout(http, waitSeconds, keepWaiting, nullptr);

    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    takeSignals();
    if (stopRequested) { // which made libcups give up
        say("printing stopped before a job was made");
        cupsFreeDests(dest ? 1 : 0, dest);
        httpClose(http);
        return 1;
    }
    if (!dest) {
        say("no default printer on %s: %s", serverName(),
            cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? cupsLastErrorString()
                                                            : "none is set");
    }
    int status = 1;
    if (dest && ready(dest)) {
        limitOpening(0); // from here on there is a job to cancel, if anything fails
        if (int job = startJob(http, dest)) status = printForm(http, dest, job);
    }
    cupsFreeDests(dest ? 1 : 0, dest);
    httpClose(http);
    return status;
}
