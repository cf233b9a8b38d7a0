/*
 * Collects printed rows in one static buffer that tests read back by pointer and length. Opening
 * fails until a reset says ready, and does not empty the buffer.
 */
#include "fakes/printer_fake.h"
#include "orderform/printer.h"

struct PrinterStream {
    char bytes[8192]; // the whole form with its line ends is under 4 KB
    int length;
};

namespace {
PrinterStream device;
bool deviceReady;
int opens;
} // namespace

void memoryPrinterReset(bool ready) {
    // The old bytes stay, with no zero after them: only the length tells what counts.
    device.length = 0;
    deviceReady = ready;
    opens = 0;
}

const char* memoryPrinterBytes() {
    return device.bytes;
}
int memoryPrinterLength() {
    return device.length;
}
int memoryPrinterOpens() {
    return opens;
}

PrinterStream* prnOpen(const char*) {
    ++opens;
    return deviceReady ? &device : nullptr;
}

void prnPrintLine(PrinterStream* printer, const char* row) {
    auto put = [printer](char c) {
        // Once full, further bytes are dropped, line ends too.
        if (printer->length < static_cast<int>(sizeof printer->bytes))
            printer->bytes[printer->length++] = c;
    };
    for (const char* c = row; *c; ++c) put(*c);
    put('\r');
    put('\n');
}
