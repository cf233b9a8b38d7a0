// Runs a program in a pseudo-terminal the way a job-control shell does (its
// own session, the program in the foreground process group) and reads what
// it shows through libvterm, a real terminal emulator. It knows the program
// waits for a key from /proc/<pid>/syscall (blocked in poll without a time
// limit), so no test sleeps and guesses. Every timeoutMs is the limit on an
// idle machine, stretched with the load (safety_limit.h).
//
//   VtSession run(ADAPTIX_PATH, {.args = {"PRINT"}});
//   run.waitForKeyWait();                 // drawn, and blocked reading a key
//   EXPECT_EQ(run.row(2), "│Turn your ...│");
//   EXPECT_EQ(run.bg(2, 4), 2);           // ANSI green
//   run.send("\x1b");
//   int status = run.waitExit();          // as waitpid gives it
//   EXPECT_EQ(run.stty(), run.sttyBefore());
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct VtOptions {
    std::vector<std::string> args = {};                                     // after argv[0]
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8"}; // the whole environment
    int rows = 25, cols = 80;
    int claimRows = 0, claimCols = 0; // the window size the pty claims, if not rows x cols
    bool utf8 = true;                 // the emulator decodes UTF-8 (false: 8-bit bytes)
    std::optional<std::string> stdinBytes = {}; // standard input: a pipe holding these bytes
    std::optional<std::string> stdinPath = {};  // or this file (e.g. /dev/null); else the terminal
    std::optional<std::string> stdoutPath = {}; // standard output to this file; else the terminal
    int stdoutFd = -1;                          // or this descriptor of the test's
    // Typed on the terminal before the program starts (as much of it as
    // the terminal takes in), while its settings are still the shell's.
    std::optional<std::string> typedAhead = {};
    bool background = false;       // a background job: the terminal is not its own
    std::vector<int> closed = {};  // descriptors closed just before the program starts
    bool ignoreSigpipe = false;    // SIGPIPE ignored, as a parent that ignores it leaves it
    std::vector<int> ignored = {}; // these ignored too, as nohup leaves SIGHUP
};

class VtSession {
  public:
    explicit VtSession(const std::string& program, const VtOptions& options = {});
    ~VtSession(); // a program still running is killed
    VtSession(const VtSession&) = delete;
    VtSession& operator=(const VtSession&) = delete;

    pid_t pid() const { return pid_; }

    // Bytes as if typed on the terminal's keyboard (a Ctrl-C byte becomes
    // SIGINT through the terminal, as in a shell).
    void send(const std::string& bytes);

    // Reads output until the program has read every byte sent and is blocked
    // waiting for a key with no time limit (or has ended); after send, also
    // until it has read something since; after resize or continueJob, until
    // it has written something. False after timeoutMs.
    bool waitForKeyWait(int timeoutMs = 5000);
    // Reads output until none came for quietMs (at most timeoutMs): keeps
    // the terminal read while a test waits on something else.
    void settle(int quietMs = 100, int timeoutMs = 3000);
    // Reads output until the program has ended; its wait status (WIFEXITED,
    // WIFSIGNALED...), or -1 after timeoutMs.
    int waitExit(int timeoutMs = 5000);
    // Reads output until the program is stopped (job control). False after timeoutMs.
    bool waitStopped(int timeoutMs = 3000);
    bool exited() const { return exited_; }
    size_t typedAheadTaken() const { return typedAheadTaken_; } // of VtOptions::typedAhead

    // The terminal's window changes size (the program gets SIGWINCH).
    void resize(int rows, int cols);
    // A signal to the program, as kill(1) sends it; continueJob is SIGCONT.
    void signal(int sig);
    void continueJob();

    // What the emulator shows. Rows and columns are 1-based.
    std::string row(int row) const;      // the whole row in UTF-8, trailing blanks kept
    std::string text() const;            // all rows, trailing blanks dropped, one per line
    uint32_t ch(int row, int col) const; // Unicode; ' ' for an empty cell
    int fg(int row, int col) const;      // palette index, -1 the terminal's default
    int bg(int row, int col) const;
    bool bold(int row, int col) const;
    int cursorRow() const;
    int cursorCol() const;
    bool penIsDefault() const; // no colour or bold in force for further text
    int scrolledLines() const; // rows pushed off the top so far
    // Bytes straight into the emulator, as if another program wrote them.
    void emulate(const std::string& bytes);

    const std::string& output() const { return output_; } // every byte the program wrote
    // The terminal's settings, in the form `stty -g` prints.
    std::string stty() const;
    const std::string& sttyBefore() const { return sttyBefore_; }

  private:
    bool pump(int waitMs); // reads what is there (waiting up to waitMs); true if any came
    void drain();
    bool checkExit(bool block);
    bool blockedOnKeys() const;
    long long bytesRead() const;

    int master_ = -1, slave_ = -1, status_ = -1;
    pid_t pid_ = -1, shell_ = -1;
    bool exited_ = false;
    size_t redrawMark_ = 0; // waitForKeyWait wants output beyond this
    size_t typedAheadTaken_ = 0;
    bool expectRedraw_ = false;
    long long readMark_ = -1; // after send: waitForKeyWait wants reads beyond this
    int waitStatus_ = -1;
    std::string output_, sttyBefore_;
    struct VTerm* vt_ = nullptr;
    struct VTermScreen* screen_ = nullptr;

  public:
    int scrolled_ = 0; // counted by the emulator's scroll-back callback
};

// The background colour of every cell in the first rows x cols, one letter a
// cell and a line a row: k R G Y B M C W for ANSI 0-7, '.' the terminal's
// own, '?' anything else; the form the golden screens state colours in.
std::string backgroundLetters(const VtSession& run, int rows = 25, int cols = 80);

// A run with standard output on a pipe: what it wrote, and its wait status
// (-1 when it had not ended after timeoutMs and was killed). Standard input
// is a pipe holding `input`, or /dev/null without one.
struct PipedRun {
    int status;
    std::string output;
};
PipedRun runPiped(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env,
                  const std::optional<std::string>& input = std::nullopt, int timeoutMs = 5000);
