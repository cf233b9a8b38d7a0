// The printer device, as a stream the order form writes rows to.
#pragma once

struct PrinterStream;

// Opens the device ("PRN") for writing; null when the printer is not ready.
// The stream stays open until the program ends, which finishes the job.
PrinterStream* prnOpen(const char* device);

// One row and its line end (CR LF), handed to the device now. Errors are
// not reported: the form goes on regardless.
void prnPrintLine(PrinterStream* printer, const char* row);
