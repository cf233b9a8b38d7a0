// A process's state as the kernel shows it, for tests that wait for a
// program to stop, sleep or end.
#pragma once
#include <sys/types.h>

#include <fstream>
#include <string>

// The state letter of /proc/<pid>/stat: R, S, T (stopped), Z...; '?' once
// the process is gone. Read after the last ')', as the name may hold any.
inline char processState(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}
