// What the terminal's terminfo description offers, in the few terms the
// drawing and the key decoder use. Control strings come without their
// padding ($<...>): the terminals we draw on need no delays.
#pragma once

struct KeyDecoder;
struct TermInfo;

// Room in a TermCaps for its control strings, each with its NUL: more than
// most terminals' take.
constexpr int capsStringRoom = 512;

struct TermCaps {
    bool found;          // a description for the terminal was found
    int colors;          // colours it shows: 0 for none
    bool backColorErase; // bce: a clear fills with the current background
    bool autoMargin;     // am: writing past the last column wraps
    bool eatNewline;     // xenl: the wrap waits for the next character
    int height, width;   // the description's size, when the tty gives none
    // Control strings, "" when the terminal has none. The parameterised
    // ones are "" too when the formatter refuses them.
    const char* cup;   // cursor_address (row, column from 0)
    const char* sgr0;  // exit_attribute_mode
    const char* bold;  // enter_bold_mode
    const char* setaf; // foreground, ANSI colour numbers
    const char* setab; // background, ANSI colour numbers
    const char* setf;  // foreground, PC colour numbers
    const char* setb;  // background, PC colour numbers
    const char* clear; // clear_screen
    const char* enacs; // ena_acs: makes smacs reach the line-drawing set
    const char* smacs; // enter_alt_charset_mode
    const char* rmacs; // exit_alt_charset_mode
    const char* acsc;  // line-drawing pairs: VT100 character, this terminal's
    // Where those strings are kept, padding removed, as far as they fit
    // (those that do not are kept by capsLoad until its next load): the
    // control strings point into it, so a TermCaps is filled in where it
    // is to be used, never copied.
    char strings[capsStringRoom];
    int stringsUsed, spilled; // bytes taken here, and of capsLoad's own room
};

// Room for a formatted cursor address and colour string: a string that
// does not fit, for the largest parameters the program gives, counts as
// absent.
constexpr int capsCupRoom = 4096, capsColourRoom = 32;

// Loads the description of `term` (null: $TERM) into `description`. False
// when there is none, or it is not well formed; `caps` then says so and
// offers nothing. The strings of `caps` are kept apart from `description`
// (until the next load), which is the caller's to reuse once capsAddKeys
// has had it.
bool capsLoad(const char* term, TermCaps* caps, TermInfo* description);

// As capsLoad, with the compiled description's bytes given (at most
// termInfoMaxSize of them): for tests and fuzzing.
bool capsFromBytes(const void* bytes, int size, TermCaps* caps, TermInfo* description);

// A parameterised string with its parameters filled in; returns the length
// written to `out` (at most room - 1, NUL-terminated), or -1 (and "") for a
// string the formatter refuses, as termFormat does.
int capsFormat(const char* cap, int p1, int p2, char* out, int room);

// Hands the key strings of a description capsLoad loaded to the decoder.
void capsAddKeys(const TermInfo* description, KeyDecoder* d);
