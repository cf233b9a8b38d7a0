/*
 * Sets up runs of Windows programs under Wine and turns what their terminal shows into text that
 * tests can compare. wineOptions joins the arguments and the environment into the options for a
 * VtSession. waitUntil then reads that session until a condition holds, and typeKeys uses it to
 * hold keys back until the terminal is raw. No state is kept here between calls: it is all in the
 * session passed in.
 */
#include "tests/windows/wine.h"

#include <stdlib.h>
#include <termios.h>
#include <time.h>

#include <fstream>
#include <sstream>

#include "tests/safety_limit.h"

namespace {

// The monotonic clock keeps a change of the system's time from moving a deadline. 2 s and
// 345678901 ns give 2345.
long long nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

} // namespace

std::vector<std::string> wineArgs(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> out{exe};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

std::vector<std::string> wineEnv(const std::vector<std::string>& extra) {
    std::vector<std::string> env = {
        "WINEPREFIX=" WINE_PREFIX, "WINEDEBUG=-all",     "TERM=xterm-256color", "LANG=C.UTF-8",
        "HOME=" WINE_PREFIX,       "PATH=/usr/bin:/bin", "TMPDIR=" WINE_TMP};
    // No display: Wine's console programs need none.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

VtOptions wineOptions(const std::string& exe, const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv) {
    VtOptions options;
    options.args = wineArgs(exe, args);
    options.env = wineEnv(extraEnv);
    return options;
}

// Once the program has ended or time is up, the output is read once more and the condition tested
// a last time, so a screen drawn just before the exit still counts.
bool waitUntil(VtSession& run, const std::function<bool()>& holds, int timeoutMs) {
    long long end = nowMs() + safetyLimitMs(timeoutMs);
    for (;;) {
        if (holds()) return true;
        if (run.exited() || nowMs() >= end) {
            run.settle(50, 500);
            return holds();
        }
        run.settle(30, 200);
        if (!run.exited()) run.waitExit(1); // only to look whether it has ended
    }
}

void typeKeys(VtSession& run, const std::string& keys) {
    // `stty -g` form: the input, output, control and local flags in hex first.
    auto raw = [&] {
        // The local flags are the fourth field, between the third and fourth colons. In
        // "500:5:bf:8a3b:..." that is 0x8a3b, which has ECHO (8) and ICANON (2) set, so the
        // terminal is not raw yet.
        std::string settings = run.stty();
        size_t a = settings.find(':'), b = settings.find(':', a + 1);
        size_t c = settings.find(':', b + 1), d = settings.find(':', c + 1);
        if (d == std::string::npos) return false;
        unsigned long local = std::stoul(settings.substr(c + 1, d - c - 1), nullptr, 16);
        return (local & (ECHO | ICANON)) == 0;
    };
    waitUntil(run, raw);
    run.send(keys);
}

std::string shownText(const VtSession& run) {
    std::string text;
    for (int r = 1; r <= 25; ++r) {
        std::string row = run.row(r);
        // In a row of spaces nothing is found, and npos + 1 wraps to 0, so the whole row is erased
        // and only its line end stays.
        row.erase(row.find_last_not_of(' ') + 1);
        text += row + "\n";
    }
    return text;
}

std::string shownColours(const VtSession& run) {
    return backgroundLetters(run);
}

bool showsGolden(const VtSession& run, const Golden& golden) {
    return shownText(run) == goldenText(golden) && shownColours(run) == goldenColours(golden);
}

int notBrightWhite(const VtSession& run) {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) n += run.fg(r, c) != 15;
    return n;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string resultPath(const std::string& name) {
    return std::string(WINE_RESULTS) + "/" + name;
}
