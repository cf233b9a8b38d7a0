// The description is read and its strings are filled in by our own reader
// and formatter (info, format): the program takes
// nothing from the terminal description that has not been bounds-checked.
#include "linux/terminal/caps.h"
#include "console/text.h"
#include "linux/terminal/format.h"
#include "linux/terminal/info.h"
#include "linux/terminal/keys.h"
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

// On a page of its own: the description of a terminal such as xterm, and
// its counts, touch that one page.
alignas(4096) TermInfo info;

// What is kept of it, all of this file's state together, so that the few
// bytes a run uses of it share a page: whether `info` holds the
// description last loaded; the strings kept, padding removed, in the first
// `used` bytes of the pool; and the forms found of the strings formatted
// (common), which live in the pool until the next load forgets them.
enum class Form { other, ansiCup, ansiColour, xtermColour };
struct {
    bool loaded;
    int used;
    struct {
        const char* cap;
        Form form;
    } forms[8];
    int nextForm;
    char pool[termInfoMaxSize];
} kept;

// Copies a string without its padding ($<5>, $<100/>); "" when absent, or
// when it does not fit in what is left of the pool.
const char* keep(const char* s) {
    if (s == nullptr || kept.used >= static_cast<int>(sizeof kept.pool)) return "";
    int start = kept.used;
    while (*s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = s + 2;
            while (*end && *end != '>') ++end;
            if (*end) {
                s = end + 1;
                continue;
            }
        }
        if (kept.used >= static_cast<int>(sizeof kept.pool) - 1) { // no room for it and its NUL
            kept.used = start;
            return "";
        }
        kept.pool[kept.used++] = *s++;
    }
    kept.pool[kept.used++] = '\0';
    return kept.pool + start;
}

char* number(char* p, int v) {
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100 % 10);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

// The strings nearly every terminal has for moving the cursor and setting
// colours, filled in here as the formatter would (the terminfo tests hold
// them to it): a screen needs dozens of them, and the formatter's whole
// language costs several times more. Null for any other string, or
// parameters outside 0 to 999.
// Which of them a string is.
Form classify(const char* cap) {
    if (textEqual(cap, "\x1b[%i%p1%d;%p2%dH")) return Form::ansiCup;
    if (textEqual(cap, "\x1b[3%p1%dm") || textEqual(cap, "\x1b[4%p1%dm")) return Form::ansiColour;
    if (textEqual(cap, "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m") ||
        textEqual(cap, "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"))
        return Form::xtermColour;
    return Form::other;
}

Form formOf(const char* cap) {
    if (cap < kept.pool || cap >= kept.pool + sizeof kept.pool) return classify(cap);
    for (const auto& k : kept.forms)
        if (k.cap == cap) return k.form;
    Form f = classify(cap);
    kept.forms[kept.nextForm] = {cap, f};
    kept.nextForm = (kept.nextForm + 1) % 8;
    return f;
}

const char* common(const char* cap, int p1, int p2, char* s) {
    if (p1 < 0 || p1 > 998 || p2 < 0 || p2 > 998 || cap[0] != '\x1b' || cap[1] != '[')
        return nullptr;
    Form form = formOf(cap);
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
const char* keepFormat(const char* s, int most, int room) {
    if (!s) return "";
    char out[capsCupRoom]; // on the stack, whose pages the reading has already taken
    if (common(s, most, most, out)) return keep(s);
    if (!termFormatAccepts(s) || termFormat(s, most, most, out, room) < 0) return "";
    return keep(s);
}

// The capabilities of the description in `info`, if it is loaded.
bool take(TermCaps* caps) {
    *caps = TermCaps{};
    caps->cup = caps->sgr0 = caps->bold = caps->setaf = caps->setab = "";
    caps->setf = caps->setb = caps->clear = caps->enacs = caps->smacs = caps->rmacs = "";
    caps->acsc = "";
    for (auto& k : kept.forms) k.cap = nullptr;
    if (!kept.loaded) return false;
    kept.used = 0;
    caps->found = true;
    int colors = termInfoNumber(&info, maxColors);
    caps->colors = colors > 0 ? colors : 0;
    caps->backColorErase = termInfoFlag(&info, backColorErase);
    caps->autoMargin = termInfoFlag(&info, autoRightMargin);
    caps->eatNewline = termInfoFlag(&info, eatNewlineGlitch);
    caps->height = termInfoNumber(&info, linesNumber);
    caps->width = termInfoNumber(&info, columnsNumber);
    caps->cup = keepFormat(termInfoString(&info, cursorAddress), 999, capsCupRoom);
    caps->sgr0 = keep(termInfoString(&info, exitAttributes));
    caps->bold = keep(termInfoString(&info, enterBold));
    caps->setaf = keepFormat(termInfoString(&info, setAForeground), 15, capsColourRoom);
    caps->setab = keepFormat(termInfoString(&info, setABackground), 7, capsColourRoom);
    caps->setf = keepFormat(termInfoString(&info, setForeground), 15, capsColourRoom);
    caps->setb = keepFormat(termInfoString(&info, setBackground), 7, capsColourRoom);
    caps->clear = keep(termInfoString(&info, clearScreen));
    caps->enacs = keep(termInfoString(&info, enaAcs));
    caps->smacs = keep(termInfoString(&info, enterAltCharset));
    caps->rmacs = keep(termInfoString(&info, exitAltCharset));
    caps->acsc = keep(termInfoString(&info, acsChars));
    return true;
}

} // namespace

bool capsLoad(const char* term, TermCaps* caps) {
    kept.loaded = termInfoLoad(term ? term : getenv("TERM"), &info);
    return take(caps);
}

bool capsFromBytes(const void* bytes, int size, TermCaps* caps) {
    kept.loaded = size >= 0 && size <= termInfoMaxSize;
    if (kept.loaded) {
        memcpy(info.data, bytes, size);
        kept.loaded = termInfoParse(&info, size);
    }
    return take(caps);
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

void capsAddKeys(KeyDecoder* d) {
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
    if (!kept.loaded) return;
    for (const auto& k : keys)
        if (const char* bytes = termInfoString(&info, k.index))
            keyDecoderAdd(d, bytes, k.keystroke);
}
