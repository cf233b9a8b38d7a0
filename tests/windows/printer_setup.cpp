// Sets a Windows printer to work offline or online again, as the user does
// from its queue's window ("Use Printer Offline"):
//
//   printer_setup NAME offline|online
#include <windows.h>
#include <winspool.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer;
    if (!OpenPrinterW(argv[1], &printer, &access)) return 1;
    alignas(8) static BYTE info[65536];
    DWORD needed = 0;
    if (!GetPrinterW(printer, 2, info, sizeof info, &needed)) return 1;
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info);
    if (lstrcmpW(argv[2], L"offline") == 0)
        p->Attributes |= PRINTER_ATTRIBUTE_WORK_OFFLINE;
    else
        p->Attributes &= ~PRINTER_ATTRIBUTE_WORK_OFFLINE;
    bool done = SetPrinterW(printer, 2, info, 0);
    ClosePrinter(printer);
    return done ? 0 : 1;
}
