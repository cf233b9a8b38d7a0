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

#include "../../console/lines.h"
#include "../../console/memory.h"
#include "../../console/screen.h"
#include "../../console/table.h"
#include "../../orderform/printer_memory.h"
#include "../../report/adaptix.h"
#include "../../report/detect_memory.h"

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
    memoryReset();
    memoryPrinterReset(true);
    resetScreen();
    resetTable();
    lineNum = 0;
    col = 0;
    memorySetTextMode(textMode);
    memorySetAdapter(static_cast<int16_t>(atoi(argv[2])), static_cast<int16_t>(atoi(argv[3])));
    for (const char* k = argv[5]; *k; ++k) memoryKey(*k == 'x' ? 0x011B : 0x1C0D);

    static char name[] = "ADAPTIX";
    std::vector<char*> args{name};
    if (argc > 6) args.push_back(argv[6]);
    args.push_back(nullptr);
    adaptix(static_cast<int>(args.size() - 1), args.data());

    bool ok = true;
    for (int n = 0; n < memoryKeyWaits() && n < 2; ++n)
        ok &= save(dir + "/KEY" + std::to_string(n + 1) + ".SCR",
                   screenFile(memoryScreenAtKeyWait(n), textMode));
    ok &= save(dir + "/END.SCR", screenFile(screen, textMode));
    ok &= save(dir + "/PRINTED.BIN", std::string(memoryPrinterBytes(), memoryPrinterLength()));
    return ok ? 0 : 1;
}
