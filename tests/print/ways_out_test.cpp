// `adaptix PRINT`, the real program in a pseudo-terminal, against the
// private cupsd behind a proxy that can make it slow or stop it reading:
// whatever ends the printing (Ctrl-C, a hangup, Ctrl-Z and fg, the
// program's death, a server that answers late or stops reading), the job
// ends completed or cancelled on the server, no print program is left, and
// the program does not wait long.
#include "tests/print/cups_server.h"
#include "tests/private_mount.h"
#include "tests/process_state.h"
#include "tests/safety_limit.h"
#include "tests/terminal/vt_harness.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string program = ADAPTIX_PATH;
using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

template <class Done> bool within(int ms, Done done) {
    ms = safetyLimitMs(ms);
    for (auto start = Clock::now(); msSince(start) < ms;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (done()) return true;
    return done();
}

// A unix socket in front of the test server. Each connection is passed on
// both ways, except that:
//   - once `delayMarker` has gone from client to server on a connection
//     (always, if empty), every answer there waits `delayMs`;
//   - once `stallMarker` has gone from client to server on a connection,
//     the server stops reading it (the proxy reads no more of it) until
//     resume();
//   - once `muteMarker` has gone from client to server on a connection,
//     the server's answers there are read and dropped: it takes all and
//     never confirms;
//   - each of `rewrites` (pairs of the same length) is replaced in the
//     server's answers, as a hostile server would word them.
class Proxy {
  public:
    Proxy(const std::string& path, const std::string& server) : path_(path), server_(server) {
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = address(path);
        EXPECT_EQ(bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(listen_, 16), 0);
        threads_.emplace_back([this] { acceptLoop(); });
    }
    ~Proxy() {
        stop_ = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : fds_) shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads_) t.join();
        for (int fd : fds_) close(fd);
        close(listen_);
        unlink(path_.c_str());
    }
    std::string delayMarker, stallMarker, muteMarker;
    std::vector<std::pair<std::string, std::string>> rewrites;
    int delayMs = 0;
    std::atomic<int> connections{0};  // accepted so far
    std::atomic<int> mutedAt{-1};     // `connections` when a connection met muteMarker
    std::atomic<bool> stalled{false}; // a connection has met stallMarker
    std::atomic<bool> delayed{false}; // a connection has met delayMarker
    void resume() { resumed_ = true; }

  private:
    static sockaddr_un address(const std::string& path) {
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        return addr;
    }
    void acceptLoop() {
        while (!stop_) {
            pollfd p = {listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr = address(server_);
            if (connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                close(client);
                close(server);
                continue;
            }
            auto slow = std::make_shared<std::atomic<bool>>(delayMarker.empty());
            auto mute = std::make_shared<std::atomic<bool>>(false);
            ++connections;
            std::lock_guard<std::mutex> lock(mutex_);
            fds_.push_back(client);
            fds_.push_back(server);
            threads_.emplace_back(
                [this, client, server, slow, mute] { up(client, server, *slow, *mute); });
            threads_.emplace_back(
                [this, client, server, slow, mute] { down(server, client, *slow, *mute); });
        }
    }
    // Client to server, watching for the markers.
    void up(int from, int to, std::atomic<bool>& slow, std::atomic<bool>& mute) {
        std::string seen; // the latest bytes, enough to hold a marker split across reads
        bool stalledHere = false;
        char buf[4096];
        for (;;) {
            ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0 || stop_) break;
            seen.append(buf, n);
            if (!delayMarker.empty() && seen.find(delayMarker) != std::string::npos) {
                slow = true;
                delayed = true;
            }
            if (!muteMarker.empty() && !mute && seen.find(muteMarker) != std::string::npos) {
                mute = true;
                mutedAt = connections.load();
            }
            // Up to the end of the stall marker, then nothing until resumed.
            ssize_t cut = n;
            size_t at =
                stalledHere || stallMarker.empty() ? std::string::npos : seen.find(stallMarker);
            if (at != std::string::npos)
                cut = static_cast<ssize_t>(at + stallMarker.size() - (seen.size() - n));
            if (seen.size() > 8192) seen.erase(0, seen.size() - 8192);
            if (write(to, buf, cut) != cut) break;
            if (at != std::string::npos) {
                stalledHere = stalled = true;
                while (!resumed_ && !stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (write(to, buf + cut, n - cut) != n - cut) break;
            }
        }
        shutdown(to, SHUT_WR);
    }
    // Server to client, late when the connection is slow. Where answers
    // are rewritten, the bytes that could begin a word to replace wait for
    // what follows them, or for a pause in the answer.
    void down(int from, int to, std::atomic<bool>& slow, std::atomic<bool>& mute) {
        char buf[4096];
        std::string held;
        size_t longest = 0;
        for (const auto& [word, _] : rewrites) longest = std::max(longest, word.size());
        for (;;) {
            pollfd p = {from, POLLIN, 0};
            if (!held.empty() && poll(&p, 1, 50) == 0) { // a pause: the rest goes
                if (write(to, held.data(), held.size()) != static_cast<ssize_t>(held.size())) break;
                held.clear();
                continue;
            }
            ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0 || stop_) break;
            if (mute) continue;
            // late, but not past the proxy's end
            for (int waited = 0; slow && waited < delayMs && !stop_; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            held.append(buf, n);
            for (const auto& [word, replacement] : rewrites)
                for (size_t at; (at = held.find(word)) != std::string::npos;)
                    held.replace(at, word.size(), replacement);
            size_t keep = longest > 1 ? std::min(held.size(), longest - 1) : 0;
            size_t out = held.size() - keep;
            if (write(to, held.data(), out) != static_cast<ssize_t>(out)) break;
            held.erase(0, out);
        }
        if (!held.empty()) (void)!write(to, held.data(), held.size());
        shutdown(to, SHUT_WR);
    }

    std::string path_, server_;
    int listen_ = -1;
    std::atomic<bool> stop_{false}, resumed_{false};
    std::mutex mutex_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
};

// Processes named adaptix-print in process group `pgid` (the program's
// job): the print program, wherever it was reparented.
std::vector<pid_t> printPrograms(pid_t pgid) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string pid, comm;
        char state;
        pid_t parent, group;
        if (stat >> pid >> comm >> state >> parent >> group && group == pgid &&
            comm == "(adaptix-print)" && state != 'Z')
            found.push_back(std::stoi(pid));
    }
    closedir(proc);
    return found;
}

// The job the program created during the test, once there is one.
int newJobSince(int before) {
    int id = 0;
    for (const auto& job : cups->jobs())
        if (job.id > before) id = std::max(id, job.id);
    return id;
}

int newestJob() {
    return newJobSince(0);
}

const std::string firstRow(80, '='); // row 0 of the form

class PrintWaysOut : public testing::Test {
  protected:
    static void SetUpTestSuite() { cups->addQueue("form"); }
    void SetUp() override {
        ASSERT_EQ(cups->command("lpadmin -d form"), 0);
        remove(cups->capturePath("form").c_str());
        jobBefore = newestJob();
        proxy = std::make_unique<Proxy>(cups->dir() + "/proxy.sock", cups->socket());
    }
    void TearDown() override { proxy.reset(); }

    VtOptions printOptions() const {
        VtOptions o;
        o.args = {"PRINT"};
        o.env = {"TERM=xterm-256color", "LANG=C.UTF-8",
                 "CUPS_SERVER=" + cups->dir() + "/proxy.sock", "HOME=" + cups->dir() + "/home",
                 "CUPS_SERVERROOT=" + cups->dir() + "/client"};
        return o;
    }
    int job() const { return newJobSince(jobBefore); }
    // For failure messages: the jobs of this test and their states, and
    // any print program still about.
    std::string jobs(pid_t pgid) const {
        std::ostringstream out;
        out << "jobs:";
        for (const auto& j : cups->jobs())
            if (j.id > jobBefore) out << ' ' << j.id << '=' << j.state;
        out << ", print programs left: " << printPrograms(pgid).size();
        return out.str();
    }

    // Enter at the prompt of `run`, and the whole form reaches the queue.
    void enterPrintsTheWholeForm(VtSession& run, int exitWithinMs) {
        run.send("\r");
        int status = run.waitExit(exitWithinMs);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(run.row(14).find("Printer not ready"), std::string::npos) << run.text();
        ASSERT_NE(job(), 0);
        EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_COMPLETED) << jobs(run.pid());
        EXPECT_EQ(readFile(cups->capturePath("form")).size(), 2019u);
    }

    void printsTheWholeForm() {
        VtSession run(program, printOptions());
        ASSERT_TRUE(run.waitForKeyWait());
        enterPrintsTheWholeForm(run, 10000);
    }

    int jobBefore = 0;
    std::unique_ptr<Proxy> proxy;
};

// Every answer 80 ms late: the form is printed all the same, where the
// program used to give up after 0.6 s and leave the job it had created.
TEST_F(PrintWaysOut, AServerThatAnswersLatePrintsTheForm) {
    proxy->delayMs = 80;
    printsTheWholeForm();
}

// Once the job is being made, each piece of an answer 150 ms late, so
// that the pieces of a long answer (the printer's attributes, three of
// them through the proxy) come that far apart: printed all the same. The
// program used to lose such an answer, waiting 0.1 s at most for each
// piece.
TEST_F(PrintWaysOut, AnAnswerInPiecesFarApartPrintsTheForm) {
    proxy->delayMarker = "job-template";
    proxy->delayMs = 150;
    printsTheWholeForm();
    EXPECT_TRUE(proxy->delayed.load());
}

// The rows of the printing screen's text as one string, wrapped lines
// joined: what the program said under its last screen.
std::string shown(const VtSession& run) {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += run.row(r);
    return all;
}

// Words from outside the program holding a terminal's control strings: a
// hostile server's queue name and state, the server's address as the
// environment gives it, the directory the program was run from. Under the
// not-ready box they show as escapes, and none of them reaches the
// terminal to retitle or clear it.
TEST_F(PrintWaysOut, ControlCharactersFromOutsideAreShownNotSent) {
    const std::string hostile = "xy\x1b]0;PWNED\x07\x1b[2J", shownAs = "xy\\e]0;PWNED\\x07\\e[2J";
    const std::string name = "HOSTILEQUEUENAME";
    // The stopped queue's state reason, "paused", as six bytes of the same.
    const std::string state = "pa\x1b[2J", stateShownAs = "pa\\e[2J";
    ASSERT_EQ(hostile.size(), name.size());
    cups->addQueue(name);
    ASSERT_EQ(cups->command("cupsdisable " + name), 0);
    char dir[] = "/tmp/adaptix-hostile.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string copyDir = std::string(dir) + "/" + hostile;
    ASSERT_EQ(mkdir(copyDir.c_str(), 0755), 0);
    ASSERT_EQ(system(("cp " + program + " '" + copyDir + "/adaptix'").c_str()), 0);
    struct Case {
        const char* from;
        std::string program;
        std::string env;
        std::vector<std::string> said; // each followed by the escapes
    } cases[] = {
        {"the server's words",
         program,
         "LPDEST=" + name,
         {"adaptix: printer " + shownAs + " is stopped: " + stateShownAs}},
        {"the server's address",
         program,
         "CUPS_SERVER=/nowhere/" + hostile,
         {"adaptix: no print server answers at /nowhere/" + shownAs + ": "}},
        {"the program's directory",
         copyDir + "/adaptix",
         "",
         {"adaptix: cannot start the print program " + std::string(dir) + "/" + shownAs + "/"}},
    };
    proxy->rewrites = {{name, hostile}, {"paused", state}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        VtOptions o = printOptions();
        if (c.env.rfind("CUPS_SERVER=", 0) == 0)
            o.env[2] = c.env;
        else if (!c.env.empty())
            o.env.push_back(c.env);
        VtSession run(c.program, o);
        ASSERT_TRUE(run.waitForKeyWait());
        run.send("\r");
        int status = run.waitExit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(run.row(14).find("Printer not ready"), std::string::npos) << run.text();
        for (const std::string& words : c.said)
            EXPECT_NE(shown(run).find(words), std::string::npos) << run.text();
        EXPECT_EQ(run.output().find("PWNED\x07"), std::string::npos);
        EXPECT_EQ(run.output().find("\x1b]0;"), std::string::npos);
    }
    (void)!system((std::string("rm -rf '") + dir + "'").c_str());
}

// The server stops reading once the rows start: the job has one deadline,
// then it is cancelled, and the program is not held up long at its end.
TEST_F(PrintWaysOut, AServerThatStopsReadingGetsTheJobCancelledSoon) {
    proxy->stallMarker = firstRow;
    VtSession run(program, printOptions());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    auto sent = Clock::now();
    int status = run.waitExit(8000);
    long took = msSince(sent);
    EXPECT_TRUE(proxy->stalled);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_LT(took, 6000);
    EXPECT_TRUE(printPrograms(run.pid()).empty());
    ASSERT_NE(job(), 0);
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_CANCELED) << jobs(run.pid());
}

// The server takes the whole form but never confirms it, or confirms it
// only after the job's deadline: the print program gives up at the
// deadline, cancels the job on a connection of its own (the server here has
// printed it already, and says so) and the program tells the user, instead
// of the job counting as printed.
TEST_F(PrintWaysOut, AFormTheServerNeverConfirmsIsCancelledAndToldOf) {
    const std::string lastRow = std::string(78, '=') + "\f";
    for (bool late : {false, true}) {
        SCOPED_TRACE(late ? "confirmed too late" : "never confirmed");
        proxy.reset(); // one at a time on the socket's path
        proxy = std::make_unique<Proxy>(cups->dir() + "/proxy.sock", cups->socket());
        if (late) {
            proxy->delayMarker = lastRow;
            proxy->delayMs = 4500;
        } else {
            proxy->muteMarker = lastRow;
        }
        VtSession run(program, printOptions());
        ASSERT_TRUE(run.waitForKeyWait());
        run.send("\r");
        int status = run.waitExit(8000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        if (!late) {
            ASSERT_GE(proxy->mutedAt.load(), 1) << "the form never reached the server";
            EXPECT_GT(proxy->connections.load(), proxy->mutedAt.load()) << "no Cancel-Job was sent";
        }
        EXPECT_NE(shown(run).find("adaptix: the server did not confirm the form within 3 s: job "),
                  std::string::npos)
            << run.text();
        EXPECT_TRUE(printPrograms(run.pid()).empty());
        proxy.reset();
    }
}

struct Interruption {
    const char* name;
    const char* keys; // typed on the terminal
    int groupSignal;  // or sent to the whole job, as a hangup is
    int killSignal;   // or to the program alone
    int endsBy;       // the program's end
    int ignored = 0;  // a signal the caller ignored
};

void PrintTo(const Interruption& i, std::ostream* os) {
    *os << i.name;
}

// The rows are out but the server has not taken the job (it stopped
// reading) when the printing is broken off: the program ends at once, by
// its signal, and the job is cancelled, not left held.
class BrokenOff : public PrintWaysOut, public testing::WithParamInterface<Interruption> {};

TEST_P(BrokenOff, WhileTheServerTakesTheJobCancelsIt) {
    const Interruption& how = GetParam();
    proxy->stallMarker = firstRow;
    VtOptions o = printOptions();
    if (how.ignored) o.ignored = {how.ignored};
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    ASSERT_TRUE(within(3000, [&] { return proxy->stalled.load(); })) << run.text();
    if (how.keys)
        run.send(how.keys);
    else if (how.groupSignal)
        kill(-run.pid(), how.groupSignal);
    else
        run.signal(how.killSignal);
    auto sent = Clock::now();
    int status = run.waitExit(3000);
    EXPECT_LT(msSince(sent), 1000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), how.endsBy);
    if (how.endsBy != SIGKILL) {
        EXPECT_EQ(run.stty(), run.sttyBefore());
    }
    ASSERT_NE(job(), 0);
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_CANCELED) << jobs(run.pid());
    EXPECT_TRUE(within(3000, [&] { return printPrograms(run.pid()).empty(); }));
    // Told under the last screen, before the program's end (killed, it can
    // tell nothing).
    if (how.endsBy != SIGKILL) {
        EXPECT_NE(shown(run).find("adaptix: printing stopped: job " + std::to_string(job()) +
                                  " on form cancelled, not printed"),
                  std::string::npos)
            << run.text();
    }
}

const Interruption interruptions[] = {
    {"CtrlC", "\x03", 0, 0, SIGINT},
    {"CtrlBackslash", "\x1c", 0, 0, SIGQUIT},
    {"Hangup", nullptr, SIGHUP, 0, SIGHUP},
    {"ProgramTerminated", nullptr, 0, SIGTERM, SIGTERM},
    {"ProgramKilled", nullptr, 0, SIGKILL, SIGKILL},
    // The program's death still stops the print program, whose SIGTERM it is.
    {"ProgramKilledWhereTheCallerIgnoresSigterm", nullptr, 0, SIGKILL, SIGKILL, SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Printing, BrokenOff, testing::ValuesIn(interruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// Signals queued for process `pid` and not yet taken (it holds them
// blocked), from /proc/<pid>/status: bit n - 1 for signal n.
unsigned long long pendingSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long pending = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            pending |= std::stoull(line.substr(7), nullptr, 16);
    return pending;
}

// Ctrl-C while the job is being created (the server has not yet got the
// request): the print program waits for the job's number, then cancels the
// job, and what is told is the stop, not a server that did not answer.
TEST_F(PrintWaysOut, AStopWhileTheJobIsCreatedIsToldAsAStop) {
    proxy->stallMarker = "ADAPTIX order form"; // the job's name, in Create-Job alone
    VtSession run(program, printOptions());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    ASSERT_TRUE(within(3000, [&] { return proxy->stalled.load(); })) << run.text();
    std::vector<pid_t> printing = printPrograms(run.pid());
    ASSERT_EQ(printing.size(), 1u);
    run.send("\x03");
    // Held until the number comes: only then does the server go on.
    EXPECT_TRUE(within(2000, [&] { return pendingSignals(printing[0]) >> (SIGINT - 1) & 1; }));
    proxy->resume();
    int status = run.waitExit(3000);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    ASSERT_NE(job(), 0);
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_CANCELED) << jobs(run.pid());
    EXPECT_NE(shown(run).find("adaptix: printing stopped: job " + std::to_string(job()) +
                              " on form cancelled, not printed"),
              std::string::npos)
        << run.text();
    EXPECT_EQ(shown(run).find("in time"), std::string::npos) << run.text();
}

// The caller ignored the signal (nohup leaves SIGHUP so, a shell's
// background job SIGINT and SIGQUIT): sent to the whole job while the form
// goes out, it stops neither the program nor its print program, and the
// whole form is printed. (SIGTERM, which the program itself sends the
// print program to stop it, too.)
TEST_F(PrintWaysOut, ASignalTheCallerIgnoredLeavesThePrintingAlone) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        proxy.reset();
        proxy = std::make_unique<Proxy>(cups->dir() + "/proxy.sock", cups->socket());
        proxy->stallMarker = firstRow;
        remove(cups->capturePath("form").c_str());
        int before = newestJob();
        VtOptions o = printOptions();
        o.ignored = {sig};
        VtSession run(program, o);
        ASSERT_TRUE(run.waitForKeyWait());
        run.send("\r");
        ASSERT_TRUE(within(3000, [&] { return proxy->stalled.load(); })) << run.text();
        ASSERT_EQ(printPrograms(run.pid()).size(), 1u);
        // Queued at once for every process of the job, unless ignored.
        kill(-run.pid(), sig);
        proxy->resume();
        int status = run.waitExit(8000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        int job = newJobSince(before);
        ASSERT_NE(job, 0);
        EXPECT_EQ(cups->waitJobEnded(job, 5000), IPP_JSTATE_COMPLETED) << jobs(run.pid());
        EXPECT_EQ(readFile(cups->capturePath("form")).size(), 2019u);
    }
}

// The server takes its time over the job's creation, longer than the
// print program waits, or never answers it: the answer that holds the
// job's number never comes, yet the job exists on the server, held and
// empty. It is found by the UUID it was given and cancelled, and the user
// is told so under the not-ready box. Where the request never reached the
// server, no job is found, and that is what is told.
TEST_F(PrintWaysOut, AJobWhoseCreationIsAnsweredLateOrNeverIsCancelled) {
    enum How { late, unanswered, unread };
    for (How how : {late, unanswered, unread}) {
        SCOPED_TRACE(how == late         ? "answered after 3.5 s"
                     : how == unanswered ? "never answered"
                                         : "never read");
        proxy.reset();
        proxy = std::make_unique<Proxy>(cups->dir() + "/proxy.sock", cups->socket());
        const std::string creation = "ADAPTIX order form"; // the job's name, in Create-Job alone
        if (how == late) {
            proxy->delayMarker = creation;
            proxy->delayMs = 3500;
        } else if (how == unanswered) {
            proxy->muteMarker = creation;
        } else {
            proxy->stallMarker = creation;
        }
        int before = newestJob();
        VtSession run(program, printOptions());
        ASSERT_TRUE(run.waitForKeyWait());
        run.send("\r");
        int status = run.waitExit(10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_NE(run.row(14).find("Printer not ready"), std::string::npos) << run.text();
        const std::string said = shown(run), server = cups->dir() + "/proxy.sock";
        EXPECT_NE(said.find("adaptix: the print server " + server + " did not answer within 3 s: "),
                  std::string::npos)
            << run.text();
        EXPECT_EQ(said.find("Success"), std::string::npos) << run.text();
        EXPECT_TRUE(printPrograms(run.pid()).empty());
        int job = newJobSince(before);
        if (how == unread) {
            EXPECT_EQ(job, 0);
            EXPECT_NE(said.find(": no job was left on form"), std::string::npos) << run.text();
            continue;
        }
        ASSERT_NE(job, 0) << "the server never got the job";
        EXPECT_EQ(cups->waitJobEnded(job, 5000), IPP_JSTATE_CANCELED) << jobs(run.pid());
        EXPECT_NE(said.find(": job " + std::to_string(job) + " on form cancelled, not printed"),
                  std::string::npos)
            << run.text();
    }
}

// The queue is deleted while the form goes out: what is told is what the
// server said, not a deadline that passed.
TEST_F(PrintWaysOut, AQueueDeletedWhilePrintingIsToldAsSuch) {
    cups->addQueue("doomed");
    proxy->stallMarker = firstRow;
    VtOptions o = printOptions();
    o.env.push_back("LPDEST=doomed");
    VtSession run(program, o);
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    ASSERT_TRUE(within(3000, [&] { return proxy->stalled.load(); })) << run.text();
    int job = newJobSince(jobBefore);
    ASSERT_NE(job, 0);
    ASSERT_EQ(cups->command("lpadmin -x doomed"), 0);
    proxy->resume();
    int status = run.waitExit(8000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string said = shown(run);
    // "adaptix: the server refused the form (" and its words ")", and what
    // became of the job.
    EXPECT_NE(said.find("adaptix: the server refused the form ("), std::string::npos) << run.text();
    EXPECT_NE(said.find("): job " + std::to_string(job) + " on doomed is no longer on the server"),
              std::string::npos)
        << run.text();
    EXPECT_EQ(said.find("in time"), std::string::npos) << run.text();
    EXPECT_TRUE(printPrograms(run.pid()).empty());
}

// Ctrl-Z while the job goes out stops the program and the print program
// together; `fg` continues both, and the whole form is printed.
TEST_F(PrintWaysOut, CtrlZStopsTheWholeJobAndFgFinishesIt) {
    proxy->stallMarker = firstRow;
    VtSession run(program, printOptions());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    ASSERT_TRUE(within(3000, [&] { return proxy->stalled.load(); }));
    std::vector<pid_t> printing = printPrograms(run.pid());
    ASSERT_EQ(printing.size(), 1u);
    run.send("\x1a");
    EXPECT_TRUE(run.waitStopped(2000)) << "the program did not stop";
    EXPECT_TRUE(within(2000, [&] { return processState(printing[0]) == 'T'; }));
    EXPECT_EQ(run.stty(), run.sttyBefore()) << "the terminal is handed back while stopped";
    proxy->resume();
    run.continueJob();
    kill(-run.pid(), SIGCONT); // the shell's fg continues the whole job
    int status = run.waitExit(8000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(run.stty(), run.sttyBefore());
    ASSERT_NE(job(), 0);
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_COMPLETED) << jobs(run.pid());
    EXPECT_EQ(readFile(cups->capturePath("form")).size(), 2019u);
}

// The print program, run on its own: its status byte finds the program
// gone (the socket's other end closed), so the job it has just created is
// cancelled rather than left held.
TEST_F(PrintWaysOut, AStatusByteThatCannotBeSentGetsTheJobCancelled) {
    const std::string printProgram = ADAPTIX_PRINT_PATH;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    close(ends[0]); // gone before the job is even created
    std::string parent = std::to_string(getpid());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], 0);
        dup2(ends[1], 1);
        setenv("CUPS_SERVER", cups->socket().c_str(), 1);
        execl(printProgram.c_str(), "adaptix-print", parent.c_str(), nullptr);
        _exit(127);
    }
    close(ends[1]);
    int status = -1;
    EXPECT_TRUE(within(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    ASSERT_NE(job(), 0) << "no job was created";
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_CANCELED) << jobs(pid);
}

// The print program run on its own with standard output closed: the
// connection to the server must not become descriptor 1 and take the
// status byte; the row still prints.
TEST_F(PrintWaysOut, ThePrintProgramWithStandardOutputClosedStillPrints) {
    const std::string printProgram = ADAPTIX_PRINT_PATH;
    int rows[2];
    ASSERT_EQ(pipe2(rows, O_CLOEXEC), 0);
    ASSERT_EQ(write(rows[1], "row\r\n", 5), 5);
    close(rows[1]);
    std::string parent = std::to_string(getpid());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(rows[0], 0);
        close(1);
        setenv("CUPS_SERVER", cups->socket().c_str(), 1);
        execl(printProgram.c_str(), "adaptix-print", parent.c_str(), nullptr);
        _exit(127);
    }
    close(rows[0]);
    int status = -1;
    EXPECT_TRUE(within(5000, [&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_NE(job(), 0) << "no job was created";
    EXPECT_EQ(cups->waitJobEnded(job(), 5000), IPP_JSTATE_COMPLETED) << jobs(pid);
    EXPECT_EQ(readFile(cups->capturePath("form")), "row\r\n");
}

// A copy of the program with no print program beside it or at its
// install location: "Printer not ready" on the screen, and under it the
// path that was tried and why it failed.
TEST_F(PrintWaysOut, AMissingPrintProgramIsNamedWithItsError) {
    char dir[] = "/tmp/adaptix-alone.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string copy = std::string(dir) + "/adaptix";
    ASSERT_EQ(system(("cp " + program + " " + copy).c_str()), 0);
    VtSession run(copy, printOptions());
    ASSERT_TRUE(run.waitForKeyWait());
    run.send("\r");
    int status = run.waitExit(5000);
    (void)!system((std::string("rm -rf ") + dir).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(run.row(14).find("Printer not ready"), std::string::npos) << run.text();
    EXPECT_NE(shown(run).find("adaptix: cannot start the print program " + std::string(dir) +
                              "/" ADAPTIX_PRINT_DIR_FROM_BIN "/adaptix-print: No such file or "
                              "directory"),
              std::string::npos)
        << run.text();
    EXPECT_EQ(job(), 0);
}

// No /proc (some containers and chroots): the program cannot tell its own
// directory, and finds the print program where the build installs it. A
// mount namespace of its own, with an empty /proc and the print program
// at that place.
TEST_F(PrintWaysOut, WithoutProcThePrintProgramIsFoundWhereItIsInstalled) {
#ifdef ADAPTIX_SANITIZED
    GTEST_SKIP() << "the sanitizers' run time needs /proc itself";
#endif
    if (const char* why = privateMountProblem()) GTEST_SKIP() << why;
    std::string installed = ADAPTIX_PRINT_INSTALLED;
    std::string parent = installed.substr(0, installed.rfind('/'));
    std::string top = parent; // the deepest directory that exists: a tmpfs goes over it
    while (access(top.c_str(), F_OK) != 0) top = top.substr(0, top.rfind('/'));
    if (top == "/usr" || top == "/" || top.empty()) GTEST_SKIP() << "would hide " << top;
    std::string script = "mount -t tmpfs none /proc && cp " + std::string(ADAPTIX_PRINT_PATH) +
                         " /tmp/adaptix-print.$$ && mount -t tmpfs none " + top + " && mkdir -p " +
                         parent + " && mv /tmp/adaptix-print.$$ " + installed + " && exec " +
                         program + " PRINT";
    VtOptions o = printOptions();
    o.args = {"-m", "/bin/sh", "-c", script};
    VtSession run("/usr/bin/unshare", o);
    ASSERT_TRUE(run.waitForKeyWait()) << run.text();
    ASSERT_NE(run.row(2).find("Turn your printer on"), std::string::npos) << run.text();
    enterPrintsTheWholeForm(run, 8000);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    addCupsEnvironment();
    return RUN_ALL_TESTS();
}
