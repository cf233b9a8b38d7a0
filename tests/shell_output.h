// What a shell command line writes on its standard output (empty when it
// cannot be started), for tests that read a tool's answer: pdftotext,
// wine's own commands.
#pragma once
#include <stdio.h>

#include <string>

inline std::string shellOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}
