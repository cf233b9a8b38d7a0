/*
 * Runs a throwaway cupsd for a test binary and lets the tests drive and observe it. The
 * environment object starts the server before the first test and then points the process at it, so
 * programs and children started later inherit the settings. Queues send their jobs to a shell
 * backend that writes each document to a file, which the tests read back after polling the job
 * list for a final state. The process that called start() owns the daemon, and forked copies of
 * the object may kill it but not reap it or delete its directory.
 */
#include "tests/print/cups_server.h"

#include <algorithm>
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/safety_limit.h"

CupsServer* cups;

namespace {

// The stream is a temporary, so the file is flushed and closed before chmod runs. The explicit
// chmod also makes the mode independent of the umask.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Copies the job (a file argument, or stdin) to the path after "capture:",
// whole or not at all: the test reads it once the job has ended.
const char captureBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct capture "Unknown" "Test capture"'
    exit 0
fi
out=${DEVICE_URI#capture:}
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$out.part" || exit 1
echo "$CONTENT_TYPE" > "$out.type"
mv "$out.part" "$out"
)";

// Sends no request: a successful connect shows only that something is listening on the socket.
bool answers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // At most one byte less than the array is copied, so the zeroed struct keeps its terminating
    // null.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Reaps the child as well as waiting for it. For a pid that is not a child of the caller, waitpid
// never returns that pid, so the wait runs to its limit and gives false.
bool waitExit(pid_t pid, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(safetyLimitMs(ms));
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool CupsServer::start(std::string* error) {
    char templ[] = "/tmp/adaptix-cups.XXXXXX";
    // The comma operator stores the message and then makes false the returned value.
    if (!mkdtemp(templ)) return *error = "mkdtemp failed", false;
    dir_ = templ;
    chmod(dir_.c_str(), 0755); // cupsd and its filters (user lp) must get in
    socket_ = dir_ + "/cups.sock";
    for (const char* sub :
         {"/spool", "/tmp", "/cache", "/state", "/bin", "/bin/backend", "/out", "/home", "/client"})
        mkdir((dir_ + sub).c_str(), 0755);
    // The filters (user lp) keep their temporary files there.
    chmod((dir_ + "/tmp").c_str(), 01777);

    // ServerBin: the system's helpers, plus our capture backend (mode 0700,
    // so cupsd runs it as root).
    system(("for f in /usr/lib/cups/*; do [ \"${f##*/}\" = backend ] || ln -s \"$f\" " + dir_ +
            "/bin/; done; ln -s /usr/lib/cups/backend/* " + dir_ + "/bin/backend/ 2>/dev/null")
               .c_str());
    writeFile(dir_ + "/bin/backend/capture", captureBackend, 0700);

    writeFile(dir_ + "/cups-files.conf",
              "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
                  "/tmp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ + "/state\nServerBin " +
                  dir_ + "/bin\nErrorLog " + dir_ + "/error_log\nAccessLog " + dir_ +
                  "/access_log\nPageLog " + dir_ + "/page_log\nFileDevice Yes\nSystemGroup root\n");
    // With abort-job a failed job ends as aborted and its queue stays enabled for the next one.
    // The policy asks for no authentication, so lpadmin and the like run without a password
    // prompt.
    writeFile(dir_ + "/cupsd.conf", "Listen " + socket_ +
                                        "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                        "ErrorPolicy abort-job\nDefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n"
                                        "</Location>\n<Policy default>\n  <Limit All>\n"
                                        "    Order deny,allow\n  </Limit>\n</Policy>\n");

    // Recorded before the fork, so that kill() and stop() can later tell this process from a
    // forked copy holding the same pid_.
    owner_ = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the tests
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
              (dir_ + "/cups-files.conf").c_str(), nullptr);
        // Reached only if execl fails. Unlike exit, _exit skips the exit handlers and buffered
        // output copied from the test process, and the loop below then sees the child end.
        _exit(127);
    }
    if (pid_ < 0) return *error = "fork failed", false;

    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(safetyLimitMs(10000));
    while (!answers(socket_)) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child is already reaped, so its pid may be reused and must not be signalled
            // later.
            pid_ = -1;
            return *error = "cupsd exited: " + readFile(dir_ + "/error_log"), false;
        }
        if (std::chrono::steady_clock::now() > end) return *error = "cupsd never answered", false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void CupsServer::becomeClient() const {
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("CUPS_SERVERROOT", (dir_ + "/client").c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
}

void CupsServer::kill() {
    // A pid of 0 or -1 would make the system call signal a whole process group or every process it
    // may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Only the parent can reap cupsd. After a forked child has killed it, the parent's pid_ still
    // names the zombie, which stop() then collects.
    if (getpid() == owner_) {
        waitExit(pid_, 5000);
        pid_ = -1;
    } else { // a forked test child: cupsd is gone once its socket is dead
        auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(safetyLimitMs(2000));
        while (answers(socket_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CupsServer::stop() {
    if (getpid() != owner_) return; // a forked test child: not ours to stop
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        if (!waitExit(pid_, 5000)) kill();
        pid_ = -1;
    }
    // Setting ADAPTIX_KEEP_CUPS to any value keeps the logs, spool and captured output for
    // inspection.
    if (!dir_.empty() && getenv("ADAPTIX_KEEP_CUPS") == nullptr) system(("rm -rf " + dir_).c_str());
}

// The CUPS_SERVER assignment covers just the first command in the line, so pass a single command.
// The result is -1 if the shell could not be run or was killed by a signal.
int CupsServer::command(const std::string& line) const {
    // lpadmin, cupsdisable and cupsreject live in /usr/sbin, which is not on
    // an ordinary user's PATH.
    std::string full =
        "PATH=/usr/sbin:/sbin:$PATH; CUPS_SERVER=" + socket_ + " " + line + " >/dev/null 2>&1";
    int status = system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// There is one file per queue, e.g. out/form for "form", so a later job replaces the earlier
// capture.
std::string CupsServer::capturePath(const std::string& queue) const {
    return dir_ + "/out/" + queue;
}

void CupsServer::addQueue(const std::string& name) const {
    EXPECT_EQ(command("lpadmin -p " + name + " -E -v capture:" + capturePath(name)), 0) << name;
}

void CupsServer::addFormQueues() const {
    for (const char* queue : {"form", "stopped", "rejecting"}) addQueue(queue);
    EXPECT_EQ(command("cupsdisable stopped"), 0);
    EXPECT_EQ(command("cupsreject rejecting"), 0);
}

int CupsServer::newestJob() const {
    int id = 0;
    for (const auto& job : jobs()) id = std::max(id, job.id);
    return id;
}

// An unreachable server also gives an empty list, so callers cannot tell that from a server
// without jobs.
std::vector<CupsServer::Job> CupsServer::jobs() const {
    std::vector<Job> result;
    http_t* http = httpConnect2(socket_.c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                2000, nullptr);
    if (!http) return result;
    cups_job_t* list;
    // The null name and the 0 ask for jobs on all queues and from all users, not just the
    // caller's.
    int n = cupsGetJobs2(http, &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i)
        result.push_back({list[i].id, list[i].state, list[i].size, list[i].dest});
    cupsFreeJobs(n, list);
    httpClose(http);
    return result;
}

// IPP numbers the final states last: 7 canceled, 8 aborted, 9 completed. A job in state 5
// (processing) therefore keeps the loop going. The list is fetched at least once, even when ms is
// 0.
int CupsServer::waitJobEnded(int id, int ms) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(safetyLimitMs(ms));
    do {
        for (const Job& job : jobs())
            if (job.id == id && job.state >= IPP_JSTATE_CANCELED) return job.state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

namespace {

class CupsEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // Points into this object, so it is valid only while googletest keeps the environment
        // alive.
        cups = &server_;
        std::string error;
        ASSERT_TRUE(server_.start(&error)) << error;
        server_.becomeClient();
    }
    void TearDown() override { server_.stop(); }

  private:
    CupsServer server_;
};

} // namespace

void addCupsEnvironment() {
    // Googletest takes ownership of the object and deletes it. Register it before RUN_ALL_TESTS,
    // which calls SetUp and TearDown.
    testing::AddGlobalTestEnvironment(new CupsEnvironment);
}
