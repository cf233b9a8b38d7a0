// The printer back end for tests: the device's bytes kept in memory.
#pragma once

// Starts over; `ready` false makes the next open fail.
void memoryPrinterReset(bool ready);

const char* memoryPrinterBytes(); // everything sent, line ends included
int memoryPrinterLength();
int memoryPrinterOpens();
