// The entry test under any command line: the input is argv[1] onwards,
// arguments split at NUL bytes. The whole program runs on the in-memory
// console (every key wait gets Escape) and must return 0; the order form
// comes up exactly when the first argument, its letters a to z upper-cased
// in place, reads PRINT; no other argument is touched.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "fakes/console_fake.h"
#include "fakes/detect_fake.h"
#include "report/adaptix.h"
#include "tests/unit/screen_text.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"adaptix"};
    if (size > 0) {
        args.emplace_back();
        for (size_t i = 0; i < size && args.size() <= 16; ++i)
            if (data[i] == 0)
                args.emplace_back();
            else
                args.back() += static_cast<char>(data[i]);
    }
    std::vector<std::string> before = args;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    freshState();
    memorySetAdapter(9, 2);
    int status = adaptix(static_cast<int>(args.size()), argv.data());
    check(status == 0);
    check(argv.back() == nullptr);

    bool print = args.size() > 1 && upper(before[1]) == "PRINT";
    check(memoryKeyWaits() == (print ? 1 : 2));
    check((screenRow(2, memoryScreenAtKeyWait(0)).find("Turn your printer on") !=
           std::string::npos) == print);
    if (args.size() > 1) check(strcmp(argv[1], upper(before[1]).c_str()) == 0);
    for (size_t i = 2; i < args.size(); ++i) check(strcmp(argv[i], before[i].c_str()) == 0);
    return 0;
}
