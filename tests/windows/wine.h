// The Windows program and its test helpers under Wine, from the Linux
// tests: the command line and environment of a run in the prefix the
// suite makes once (WINE_PREFIX), and waits for what a run shows.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/terminal/vt_harness.h"
#include "tests/unit/screen_text.h"

// wine64's arguments for a Windows program of the build and its own.
std::vector<std::string> wineArgs(const std::string& exe,
                                  const std::vector<std::string>& args = {});
// The environment of a Wine run: the prefix, no debug output, a terminal,
// and `extra` (NAME=value).
std::vector<std::string> wineEnv(const std::vector<std::string>& extra = {});
// A Windows program of the build in a pseudo-terminal behind libvterm.
VtOptions wineOptions(const std::string& exe, const std::vector<std::string>& args = {},
                      const std::vector<std::string>& extraEnv = {});

// Reads the terminal until `holds` (or the program has ended and it still
// does not); false after timeoutMs, stretched with the machine's load.
bool waitUntil(VtSession& run, const std::function<bool()>& holds, int timeoutMs = 20000);
// Types `keys` once Wine's console has the terminal raw (no echo, no line
// editing): it makes it so on its own time, and bytes that come before are
// echoed by the terminal as well as read.
void typeKeys(VtSession& run, const std::string& keys);

// The terminal's 25 rows as goldenText gives a golden, and its
// backgrounds as goldenColours does (B blue, G green, C cyan, R red).
std::string shownText(const VtSession& run);
std::string shownColours(const VtSession& run);
bool showsGolden(const VtSession& run, const Golden& golden);
// Cells whose foreground is not the PC's bright white.
int notBrightWhite(const VtSession& run);

std::string fileBytes(const std::string& path);
// A file in the build's tree for one test's results.
std::string resultPath(const std::string& name);
