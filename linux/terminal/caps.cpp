// The description is read and its strings are filled in by our own reader
// and formatter (info, format): the program takes
// nothing from the terminal description that has not been bounds-checked.
#include "linux/terminal/caps.h"
#include "console/text.h"
#include "linux/environment.h"
#include "linux/large_state.h"
#include "linux/terminal/format.h"
#include "linux/terminal/info.h"
#include "linux/terminal/keys.h"
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Indexes of the capabilities used, in terminfo's standard order (term.h).
enum : int {
    autoRightMargin = 1,
    eatNewlineGlitch = 4,
    backColorErase = 28,
    columnsNumber = 0,
    linesNumber = 2,
    maxColors = 13,
    clearScreen = 5,
    cursorAddress = 10,
    enterAltCharset = 25,
    enterBold = 27,
    exitAltCharset = 38,
    exitAttributes = 39,
    acsChars = 146,
    enaAcs = 155,
    setForeground = 302,
    setBackground = 303,
    setAForeground = 359,
    setABackground = 360,
};

// Room for the strings kept that do not fit in their TermCaps' own: as
// much as a description can hold. Only a terminal with long strings
// touches it.
LARGE_STATE char spill[termInfoMaxSize];

// `s` without its padding ($<5>, $<100/>), the NUL after it, into `to`,
// which has room for `room` bytes; returns the bytes, or -1 (and `to` cut
// short) where they do not fit.
int unpadded(const char* s, char* to, int room) {
    // The usual: no padding in it, copied whole.
    const size_t length = strlen(s);
    if (!memchr(s, '$', length)) {
        if (length >= static_cast<size_t>(room)) return -1;
        memcpy(to, s, length + 1);
        return static_cast<int>(length) + 1;
    }
    int n = 0;
    while (*s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = s + 2;
            while (*end && *end != '>') ++end;
            if (*end) {
                s = end + 1;
                continue;
            }
        }
        if (n == room) return -1;
        to[n++] = *s++;
    }
    if (n == room) return -1;
    to[n] = '\0';
    return n + 1;
}

// Copies a string without its padding into what is left of the caps' own
// room for strings, or where that is too little, of the spill; "" when
// absent, or when it fits in neither. Copied at once: nearly every string
// fits the caps' own room.
const char* keep(TermCaps* caps, const char* s) {
    if (s == nullptr) return "";
    char* to = caps->strings + caps->stringsUsed;
    if (int n = unpadded(s, to, capsStringRoom - caps->stringsUsed); n >= 0) {
        caps->stringsUsed += n;
        return to;
    }
    to = spill + caps->spilled;
    if (int n = unpadded(s, to, static_cast<int>(sizeof spill) - caps->spilled); n >= 0) {
        caps->spilled += n;
        return to;
    }
    return "";
}

// `v`, from 0 to 9999, in decimal.
char* number(char* p, int v) {
    if (v >= 1000) *p++ = static_cast<char>('0' + v / 1000 % 10);
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100 % 10);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

enum class Form { other, ansiCup, ansiColour, xtermColour };

// The `n` bytes at `a` and `b` are the same: compared a word at a time.
bool sameBytes(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        memcpy(&x, a + i, sizeof x);
        memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// xterm's 256-colour foreground and background, told apart by their
// lengths.
constexpr char xtermForeground[] =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr char xtermBackground[] =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
static_assert(sizeof xtermForeground != sizeof xtermBackground, "the forms' lengths differ");

// Which of the common forms a string that starts "\E[" is, told apart by
// what follows (and xterm's by their lengths), so that a string is
// compared with one form at most.
Form classify(const char* cap) {
    if (cap[2] == '3' || cap[2] == '4')
        return textEqual(cap + 3, "%p1%dm") ? Form::ansiColour : Form::other;
    if (cap[2] != '%') return Form::other;
    if (cap[3] == 'i') return textEqual(cap, "\x1b[%i%p1%d;%p2%dH") ? Form::ansiCup : Form::other;
    const size_t n = strlen(cap) + 1;
    if ((n == sizeof xtermForeground && sameBytes(cap, xtermForeground, n)) ||
        (n == sizeof xtermBackground && sameBytes(cap, xtermBackground, n)))
        return Form::xtermColour;
    return Form::other;
}

// The strings nearly every terminal has for moving the cursor and setting
// colours, filled in here as the formatter would (the terminfo tests hold
// them to it): a screen needs dozens of them, and the formatter's whole
// language costs several times more. Null for any other string, or
// parameters outside 0 to 999.
const char* common(const char* cap, int p1, int p2, char* s) {
    if (p1 < 0 || p1 > 999 || p2 < 0 || p2 > 999 || cap[0] != '\x1b' || cap[1] != '[')
        return nullptr;
    Form form = classify(cap);
    char* p = s;
    *p++ = '\x1b';
    *p++ = '[';
    if (form == Form::ansiCup) {
        p = number(p, p1 + 1);
        *p++ = ';';
        p = number(p, p2 + 1);
        *p++ = 'H';
    } else if (form == Form::ansiColour) {
        *p++ = cap[2]; // ANSI colour, eight of them
        p = number(p, p1);
        *p++ = 'm';
    } else if (form == Form::xtermColour) {
        // xterm's 256 colours: 30-37, 90-97, then 38;5;n (40, 100, 48 behind)
        bool fg = cap[15] == '3';
        if (p1 < 8) {
            *p++ = fg ? '3' : '4';
            p = number(p, p1);
        } else if (p1 < 16) {
            p = number(p, fg ? 9 : 10);
            p = number(p, p1 - 8);
        } else {
            p = number(p, fg ? 38 : 48);
            *p++ = ';';
            *p++ = '5';
            *p++ = ';';
            p = number(p, p1);
        }
        *p++ = 'm';
    } else {
        return nullptr;
    }
    *p = '\0';
    return s;
}

// A parameterised string, kept only if the formatter takes it and what it
// makes of the largest parameters the program gives, `most`, fits in
// `room`. (A string that still overflows for a smaller one comes out as ""
// there: capsFormat.)
// The forms filled in here are strings the formatter takes (the caps tests
// hold them to it), so they are kept without its check of the whole
// language.
const char* keepFormat(TermCaps* caps, const char* s, int most, int room) {
    if (!s) return "";
    char quick[32]; // the common forms' longest, with room to spare
    if (common(s, most, most, quick)) return keep(caps, s);
    // Measured, not written: a page of stack for it would be one more to fault in.
    if (termFormat(s, most, most, nullptr, room) < 0) return "";
    return keep(caps, s);
}

// The capabilities of `info`, a description if `loaded`.
bool take(TermCaps* caps, const TermInfo* info, bool loaded) {
    *caps = TermCaps{};
    caps->cup = caps->sgr0 = caps->bold = caps->setaf = caps->setab = "";
    caps->setf = caps->setb = caps->clear = caps->enacs = caps->smacs = caps->rmacs = "";
    caps->acsc = "";
    if (!loaded) return false;
    caps->found = true;
    int colors = termInfoNumber(info, maxColors);
    caps->colors = colors > 0 ? colors : 0;
    caps->backColorErase = termInfoFlag(info, backColorErase);
    caps->autoMargin = termInfoFlag(info, autoRightMargin);
    caps->eatNewline = termInfoFlag(info, eatNewlineGlitch);
    caps->height = termInfoNumber(info, linesNumber);
    caps->width = termInfoNumber(info, columnsNumber);
    caps->cup = keepFormat(caps, termInfoString(info, cursorAddress), 999, capsCupRoom);
    caps->sgr0 = keep(caps, termInfoString(info, exitAttributes));
    caps->bold = keep(caps, termInfoString(info, enterBold));
    caps->setaf = keepFormat(caps, termInfoString(info, setAForeground), 15, capsColourRoom);
    caps->setab = keepFormat(caps, termInfoString(info, setABackground), 7, capsColourRoom);
    caps->setf = keepFormat(caps, termInfoString(info, setForeground), 15, capsColourRoom);
    caps->setb = keepFormat(caps, termInfoString(info, setBackground), 7, capsColourRoom);
    caps->clear = keep(caps, termInfoString(info, clearScreen));
    caps->enacs = keep(caps, termInfoString(info, enaAcs));
    caps->smacs = keep(caps, termInfoString(info, enterAltCharset));
    caps->rmacs = keep(caps, termInfoString(info, exitAltCharset));
    caps->acsc = keep(caps, termInfoString(info, acsChars));
    return true;
}

} // namespace

bool capsLoad(const char* term, TermCaps* caps, TermInfo* description) {
    bool loaded = termInfoLoad(term ? term : environmentValue("TERM"), description);
    return take(caps, description, loaded);
}

bool capsFromBytes(const void* bytes, int size, TermCaps* caps, TermInfo* description) {
    bool loaded = size >= 0 && size <= termInfoMaxSize;
    if (loaded) {
        memcpy(description->data, bytes, size);
        loaded = termInfoParse(description, size);
    }
    return take(caps, description, loaded);
}

int capsFormat(const char* cap, int p1, int p2, char* out, int room) {
    char quick[32];
    if (room >= static_cast<int>(sizeof quick) && common(cap, p1, p2, quick)) {
        int n = 0;
        while ((out[n] = quick[n])) ++n;
        return n;
    }
    return termFormat(cap, p1, p2, out, room);
}

void capsAddKeys(const TermInfo* description, KeyDecoder* d) {
    // Key strings by their index in the standard order, and the PC
    // keystroke each stands for.
    static const struct {
        short index;
        int keystroke;
    } keys[] = {
        {87, keyUp},        {61, keyDown},   {79, keyLeft}, {83, keyRight},  {76, keyHome},
        {164, keyEnd},      {82, keyPgUp},   {81, keyPgDn}, {77, keyInsert}, {59, keyDelete},
        {148, keyShiftTab}, {165, keyEnter}, {66, keyF1},   {68, keyF2},     {69, keyF3},
        {70, keyF4},        {71, keyF5},     {72, keyF6},   {73, keyF7},     {74, keyF8},
        {75, keyF9},        {67, keyF10},    {216, keyF11}, {217, keyF12},
    };
    for (const auto& k : keys)
        if (const char* bytes = termInfoString(description, k.index))
            keyDecoderAdd(d, bytes, k.keystroke);
}
