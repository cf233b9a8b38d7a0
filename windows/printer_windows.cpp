// The printer "PRN" on Windows: the default Windows printer, through the
// spooler (winspool). The form goes as one job of raw bytes, the rows as
// the program writes them, and the job ends with the program.
//
// A spooler may take the whole job only at its end, so a printer that is
// not ready must be found before the first row: the queue's own state
// (paused, in error, offline, not available, set to work offline) says
// so. What went wrong, then or at the job's end, is said on standard error
// once the console is handed back.
#include "orderform/printer.h"
#include "windows/exit_reports.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <winspool.h>

struct PrinterStream {
    HANDLE printer;
    bool page;  // a page is open
    bool wrote; // a row has gone to it
};

namespace {

PrinterStream stream = {nullptr, false, false};

// The printer's name, for what is said of it.
wchar_t printerName[256];

// What is said at the end, line after line.
wchar_t words[2048];
int wordsLength;

void tellReports() {
    if (wordsLength > 0) consoleSay(words);
}

void add(const wchar_t* text) {
    while (*text && wordsLength < static_cast<int>(sizeof words / sizeof words[0]) - 3)
        words[wordsLength++] = *text++;
    words[wordsLength] = 0;
}

// "adaptix: " and the words, with Windows' own for `error` if it is not 0.
void report(const wchar_t* what, DWORD error = 0) {
    static bool registered;
    if (!registered) {
        registered = true;
        consoleAtExit(tellReports);
    }
    add(L"adaptix: ");
    add(what);
    if (error) {
        wchar_t why[256];
        DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, why, 256, nullptr);
        while (n > 0 && (why[n - 1] == L'\r' || why[n - 1] == L'\n' || why[n - 1] == L'.')) --n;
        why[n] = 0;
        add(L": ");
        if (n > 0) {
            add(why);
        } else {
            wchar_t code[32];
            wsprintfW(code, L"error %lu", error);
            add(code);
        }
    }
    add(L"\r\n");
}

// "printer NAME is ..." and the rest.
void reportPrinter(const wchar_t* state, DWORD error = 0) {
    wchar_t line[400];
    wsprintfW(line, L"printer %ls %ls", printerName, state);
    report(line, error);
}

// The queue's own word that it cannot take a job now, or null.
const wchar_t* notReady(const PRINTER_INFO_2W& info) {
    if (info.Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) return L"is set to work offline";
    DWORD s = info.Status;
    if (s & PRINTER_STATUS_PAUSED) return L"is paused";
    if (s & PRINTER_STATUS_PENDING_DELETION) return L"is being deleted";
    if (s & PRINTER_STATUS_ERROR) return L"has an error";
    if (s & PRINTER_STATUS_OFFLINE) return L"is offline";
    if (s & PRINTER_STATUS_NOT_AVAILABLE) return L"is not available";
    if (s & PRINTER_STATUS_PAPER_OUT) return L"is out of paper";
    if (s & PRINTER_STATUS_PAPER_JAM) return L"has a paper jam";
    if (s & PRINTER_STATUS_DOOR_OPEN) return L"has its door open";
    if (s & PRINTER_STATUS_USER_INTERVENTION) return L"needs attention";
    return nullptr;
}

// The queue's state; false (and said why) if it cannot take a job now.
bool queueReady(HANDLE printer) {
    alignas(8) static BYTE buffer[16384];
    BYTE* data = buffer;
    DWORD needed = 0;
    if (!GetPrinterW(printer, 2, data, sizeof buffer, &needed)) {
        DWORD error = GetLastError();
        if (error == ERROR_INSUFFICIENT_BUFFER && needed > 0)
            data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, needed));
        if (!data || !GetPrinterW(printer, 2, data, needed, &needed)) {
            reportPrinter(L"cannot tell its state", GetLastError());
            return false;
        }
    }
    const wchar_t* why = notReady(*reinterpret_cast<const PRINTER_INFO_2W*>(data));
    if (data != buffer) HeapFree(GetProcessHeap(), 0, data);
    if (why) reportPrinter(why);
    return !why;
}

void closePrinter() {
    ClosePrinter(stream.printer);
    stream.printer = nullptr;
}

// At the program's end: the job is complete, and handed to the printer.
// One without a row (a key stopped the printing before it began) is
// dropped: an empty job would only wait in the queue.
void finishJob() {
    if (!stream.printer) return;
    if (!stream.wrote) {
        AbortPrinter(stream.printer);
        closePrinter();
        return;
    }
    if (stream.page) EndPagePrinter(stream.printer);
    stream.page = false;
    if (!EndDocPrinter(stream.printer)) reportPrinter(L"did not take the job", GetLastError());
    closePrinter();
}

// Ctrl-C or Ctrl-Break: no half form on the printer.
void abortJob() {
    if (!stream.printer) return;
    AbortPrinter(stream.printer);
    closePrinter();
}

} // namespace

PrinterStream* prnOpen(const char*) {
    if (stream.printer) return &stream;
    DWORD size = sizeof printerName / sizeof printerName[0];
    if (!GetDefaultPrinterW(printerName, &size)) {
        DWORD error = GetLastError();
        report(error == ERROR_FILE_NOT_FOUND ? L"there is no default printer"
                                             : L"cannot find the default printer",
               error == ERROR_FILE_NOT_FOUND ? 0 : error);
        return nullptr;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(printerName, &printer, nullptr)) {
        reportPrinter(L"cannot be opened", GetLastError());
        return nullptr;
    }
    if (!queueReady(printer)) {
        ClosePrinter(printer);
        return nullptr;
    }
    // Raw bytes: the rows go to the printer as they are, form feed and all.
    DOC_INFO_1W job{};
    job.pDocName = const_cast<wchar_t*>(L"ADAPTIX order form");
    job.pDatatype = const_cast<wchar_t*>(L"RAW");
    if (StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&job)) == 0) {
        reportPrinter(L"did not take the job", GetLastError());
        ClosePrinter(printer);
        return nullptr;
    }
    stream.printer = printer;
    stream.page = StartPagePrinter(printer);
    consoleOnInterrupt(abortJob);
    atexit(finishJob);
    return &stream;
}

void prnPrintLine(PrinterStream* printer, const char* row) {
    if (!printer || !printer->printer) return;
    char line[256];
    DWORD length = static_cast<DWORD>(lstrlenA(row));
    // A row that ends its sheet with a form feed gets no line end: one
    // after the feed would start another sheet, blank.
    bool endsSheet = length > 0 && row[length - 1] == '\f';
    DWORD end = endsSheet ? 0 : 2;
    if (length + end > sizeof line) length = sizeof line - end; // no row is this long
    memcpy(line, row, length);
    memcpy(line + length, "\r\n", end);
    DWORD written = 0;
    WritePrinter(printer->printer, line, length + end, &written);
    printer->wrote = true;
}
