// A private CUPS server for the print tests: its own configuration, spool,
// logs and unix socket in a temporary directory, and a capture backend that
// copies each job's bytes to a file (and its CONTENT_TYPE to file.type).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class CupsServer {
  public:
    // Starts cupsd and waits until it answers; false with a reason.
    bool start(std::string* error);
    // Makes this process (and what it starts) a client of this server only:
    // CUPS_SERVER, and a HOME and CUPS_SERVERROOT without lpoptions, no
    // LPDEST or PRINTER.
    void becomeClient() const;
    // Stops cupsd (only from the process that started it) and removes the
    // directory.
    void stop();
    // Kills cupsd at once, as a crash would (also from a forked child).
    void kill();

    const std::string& socket() const { return socket_; }
    const std::string& dir() const { return dir_; }
    pid_t pid() const { return pid_; }

    // Runs a CUPS command line (lpadmin, cupsdisable ...) against this
    // server; its exit status.
    int command(const std::string& line) const;
    // A queue whose device is the capture backend writing to capturePath().
    void addQueue(const std::string& name) const;
    std::string capturePath(const std::string& queue) const;
    // The queues every printing test uses: "form" takes jobs, "stopped" is
    // disabled (it queues but does not print), "rejecting" refuses them.
    void addFormQueues() const;

    struct Job {
        int id = 0;
        int state = 0; // IPP job-state: 3 pending ... 9 completed
        int size = 0;  // k-octets
        std::string dest;
    };
    std::vector<Job> jobs() const; // every job the server knows, old ones too
    int newestJob() const;         // the highest job id so far; 0 before the first
    // Waits until job `id` has ended (completed, aborted or canceled);
    // its final state, or 0 after `ms` milliseconds.
    int waitJobEnded(int id, int ms) const;

  private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
    pid_t owner_ = -1;
};

// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// The server of the running test binary, started by CupsEnvironment.
extern CupsServer* cups;

// gtest Environment: one cupsd for the whole test binary.
void addCupsEnvironment();
