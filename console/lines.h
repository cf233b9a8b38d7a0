// The line writer: a row counter and a start column, and lines centred on
// the 80-column screen by the program's one formula.
#pragma once
#include <stdint.h>

extern int16_t lineNum; // row of the next line
extern int16_t col;     // column where the next line starts

// Cursor to (col, lineNum), then the next row; writes nothing.
void ln();

// The column that centres a text of this length: two more blank columns on
// the left than on the right for even lengths, one more for odd ones.
int16_t centredColumn(int16_t length);

struct Line;

// `msg` on the next row, centred.
void printc(const char* msg);
void printc(const Line& line);

// A box or block of text: each line centred, on consecutive rows.
void printLines(const Line* lines, int count);
template <int count> void printLines(const Line (&lines)[count]) {
    printLines(lines, count);
}
