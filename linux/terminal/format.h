// Fills in a terminfo parameterised string (cursor address, colours): the
// `%` language of terminfo(5) with integer parameters only, at most two of
// them (%p1, %p2). Strings from a terminal description are the user's to
// write, so nothing in one can run past the stack, the output or the
// parameters given.
#pragma once

// Writes `cap` with p1, p2 filled in to `out` (NUL-terminated, at most
// room - 1 bytes); returns the length, or -1 (and "") when the string is
// refused: it takes a string parameter (%s, %l), a parameter beyond the
// second (%p3 to %p9), has a conversion C's printf would not take, or does
// not fit. A refused string counts as absent. With `out` null, nothing is
// written: only whether it is refused, and its length, come back. Static variables (%PA to
// %PZ) start at 0 in each string, where ncurses keeps them from one to the
// next.
int termFormat(const char* cap, int p1, int p2, char* out, int room);

// Whether termFormat takes `cap` at all (for whatever parameters).
bool termFormatAccepts(const char* cap);
