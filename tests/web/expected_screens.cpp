// expected_screens DIR DRIVER MODE TEXTMODE KEYS [ARGUMENT]: what the core
// draws on the in-memory back ends for an adapter, in the form the suite's
// DOS helpers write (mode, columns, cursor column and row from 0, then 25
// rows of 80 cells): DIR/KEY1.SCR and KEY2.SCR at the key waits, END.SCR at
// the end, and PRINTED.BIN with what went to the printer. KEYS is a string
// of e (Enter) and x (Escape).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/dos/session.h"

namespace {

bool save(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::string screenFile(const Screen& s, unsigned char mode) {
    std::string bytes{static_cast<char>(mode), 80, static_cast<char>(s.curX - 1),
                      static_cast<char>(s.curY - 1)};
    for (const auto& row : s.cells)
        for (const Cell& c : row) {
            bytes += static_cast<char>(c.ch);
            bytes += static_cast<char>(c.attr);
        }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: %s DIR DRIVER MODE TEXTMODE KEYS [ARGUMENT]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    auto textMode = static_cast<unsigned char>(atoi(argv[4]));
    std::vector<int> keys;
    for (const char* k = argv[5]; *k; ++k) keys.push_back(*k == 'x' ? escape : enter);
    std::vector<std::string> args;
    if (argc > 6) args.push_back(argv[6]);
    Expected e = coreRun(args, keys, static_cast<int16_t>(atoi(argv[2])),
                         static_cast<int16_t>(atoi(argv[3])), textMode);

    bool ok = true;
    for (size_t n = 0; n < keys.size() && n < 2; ++n)
        ok &= save(dir + "/KEY" + std::to_string(n + 1) + ".SCR",
                   screenFile(e.atKeyWait[n], textMode));
    ok &= save(dir + "/END.SCR", screenFile(e.atEnd, textMode));
    ok &= save(dir + "/PRINTED.BIN", e.printed);
    return ok ? 0 : 1;
}
