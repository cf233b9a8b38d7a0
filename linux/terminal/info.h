// A compiled terminfo description, read by the program itself: the file
// that TERM names, found where ncurses looks for it, and checked against
// its own counts and offsets before anything in it is used. Both formats
// tic writes are read: the legacy one (magic 0432, 16-bit numbers) and the
// extended-number one (01036, 32-bit numbers), each with the section of
// extended (user-defined) capabilities that may follow.
#pragma once
#include <stdint.h>

// The largest entry ncurses itself accepts (its MAX_ENTRY_SIZE); larger
// files are not descriptions.
constexpr int termInfoMaxSize = 32768;

// The counts ahead of the file: a description of up to some 4 KB shares
// their page.
struct TermInfo {
    int size;                          // its length
    bool wideNumbers;                  // 01036: numbers take 4 bytes, not 2
    int boolCount, numCount, strCount; // capabilities in the standard order
    int boolAt, numAt, strAt;          // offsets of their sections in data
    int tableAt, tableSize;            // the string table the offsets point into
    // The extended section, all 0 when there is none.
    int extBools, extNums, extStrs; // how many of each kind
    int extBoolAt, extNumAt;        // their values
    int extStrAt, extNameAt;        // offsets of the string values, then of all names
    int extTableAt, extTableSize;   // the table both point into
    int extNamesBase;               // where the names start within it; -1 not found yet
    uint8_t data[termInfoMaxSize];  // the file as read
};

// Reads the description of `name` (the value of TERM) from the first of
// $TERMINFO, ~/.terminfo, each directory of $TERMINFO_DIRS, /etc/terminfo,
// /lib/terminfo and /usr/share/terminfo that has it as a well-formed
// regular file, under its first letter or that letter in hex. False when
// none does.
bool termInfoLoad(const char* name, TermInfo* ti);

// Checks the `size` bytes already in ti->data; false when they are not a
// well-formed compiled description.
bool termInfoParse(TermInfo* ti, int size);

// A capability by its index in the standard order (term.h's numbering).
bool termInfoFlag(const TermInfo* ti, int index);
int termInfoNumber(const TermInfo* ti, int index);         // -1 when absent
const char* termInfoString(const TermInfo* ti, int index); // null when absent

// The extended capabilities: booleans first, then numbers, then strings.
enum class TermInfoKind { flag, number, string };
struct TermInfoExtended {
    TermInfoKind kind;
    const char* name; // null when its name is unreadable
    bool flag;
    int number;         // -1 when absent
    const char* string; // null when absent
};
int termInfoExtendedCount(const TermInfo* ti);
TermInfoExtended termInfoExtended(const TermInfo* ti, int i);
