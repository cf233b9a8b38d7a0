// The adapter banner and the "Graphic Modes" table. The table's frame is
// built from its first row and kept between calls, so that each later row,
// and the closing "BOTTOMLINE", reuse it.
#pragma once
#include <stdint.h>

extern int16_t startPrintWhat; // nonzero: the next row opens a new table
extern char top1[81];          // top border, titled "Graphic Modes"
extern char top2[81];          // separator between rows
extern char mid[81];           // row line: frame, each row's text laid over it
extern char bot[81];           // bottom border

// The adapter's name in a single-line box, then a blank row; arms the table.
void printAdapt(const char* adaptMessage);

// One row of the table, or "BOTTOMLINE" to close it.
void printWhat(const char* whatMessage);

// Empty, unarmed table, as at program start; for tests.
void resetTable();
