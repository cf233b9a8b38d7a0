// The printer on DOS: the device PRN through DOS handles. Each row goes out
// with its CR LF in one write, so it reaches the printer as it is printed.
#include "dos/bios.h"
#include "dos/lpt.h"
#include "dos/runtime.h"
#include "orderform/printer.h"

struct PrinterStream {
    uint16_t handle;  // DOS file handle of the device
    char row[80 + 2]; // a row and its CR LF, as one write
};

namespace {

PrinterStream printer;

// A printer that is off or out of paper makes DOS ask "Abort, Retry,
// Ignore, Fail?" over the screen. This int 24h handler (in start.S)
// answers Fail, so the write just fails and the form goes on; DOS restores
// its own handler when the program ends.
extern "C" char failCriticalError[];

void closePrinter() {
    dos::Regs r{0x3E00, printer.handle, 0, 0}; // int 21h AH=3Eh: close handle
    dos::int21(r);
}

} // namespace

PrinterStream* prnOpen(const char* device) {
    // PRN is LPT1, and DOS opens it whether or not a printer is there, so
    // the port and the printer are asked first: the word at 40:08h is
    // LPT1's port, 0 when the PC has none; then the printer BIOS's status.
    if (dos::peekWord(0x40, 0x08) == 0) return nullptr;
    if (!dos::printerCanTakeData(dos::printerStatus(0))) return nullptr;

    dos::Regs r{0x3D01, 0, 0, dos::near(device)}; // int 21h AH=3Dh AL=1: open for writing
    if (!dos::int21(r)) return nullptr;
    printer.handle = r.ax;

    // int 21h AX=4400h: device information in DX, bit 7 set for a device.
    // AX=4401h with bit 5 set makes it raw: DOS passes every byte on as it
    // is and does not look at the keyboard for Ctrl+C or Ctrl+S between
    // rows, which would take the key meant to stop printing.
    r = dos::Regs{0x4400, printer.handle, 0, 0};
    if (dos::int21(r) && (r.dx & 0x80)) {
        r = dos::Regs{0x4401, printer.handle, 0, static_cast<uint16_t>((r.dx & 0xFF) | 0x20)};
        dos::int21(r);
    }
    r = dos::Regs{0x2524, 0, 0, dos::near(failCriticalError)}; // int 21h AH=25h: set int 24h
    dos::int21(r);

    atexit(closePrinter);
    return &printer;
}

void prnPrintLine(PrinterStream* p, const char* row) {
    uint16_t n = 0;
    while (row[n] && n < 80) {
        p->row[n] = row[n];
        ++n;
    }
    p->row[n++] = '\r';
    p->row[n++] = '\n';
    dos::Regs r{0x4000, p->handle, n, dos::near(p->row)}; // int 21h AH=40h: write
    dos::int21(r);
}
