// The description is read and its strings are filled in by our own reader
// and formatter (terminal_info, terminal_format): the program takes
// nothing from the terminal description that has not been bounds-checked.
#include "terminal_caps.h"
#include "keys.h"
#include "terminal_format.h"
#include "terminal_info.h"
#include <stdlib.h>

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

TermInfo info;
bool loaded;                // info holds the description last loaded
char pool[termInfoMaxSize]; // the strings kept, padding removed
int used;

// Copies a string without its padding ($<5>, $<100/>); "" when absent, or
// when it does not fit in what is left of the pool.
const char* keep(const char* s) {
    if (s == nullptr) return "";
    int start = used;
    while (*s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = s + 2;
            while (*end && *end != '>') ++end;
            if (*end) {
                s = end + 1;
                continue;
            }
        }
        if (used == static_cast<int>(sizeof pool) - 1) {
            used = start;
            return "";
        }
        pool[used++] = *s++;
    }
    pool[used++] = '\0';
    return pool + start;
}

// A parameterised string, kept only if the formatter takes it and what it
// makes of parameters up to `most` fits in `room`.
const char* keepFormat(const char* s, int most, int room) {
    if (!s || !termFormatAccepts(s)) return "";
    static char out[capsCupRoom];
    for (int p = most < 16 ? 0 : most; p <= most; ++p)
        if (termFormat(s, p, p, out, room) < 0) return "";
    return keep(s);
}

} // namespace

bool capsLoad(const char* term, TermCaps* caps) {
    *caps = TermCaps{};
    caps->cup = caps->sgr0 = caps->bold = caps->setaf = caps->setab = "";
    caps->setf = caps->setb = caps->clear = caps->enacs = caps->smacs = caps->rmacs = "";
    caps->acsc = "";
    loaded = termInfoLoad(term ? term : getenv("TERM"), &info);
    if (!loaded) return false;
    used = 0;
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

int capsFormat(const char* cap, int p1, int p2, char* out, int room) {
    int n = termFormat(cap, p1, p2, out, room);
    if (n < 0) {
        if (room > 0) out[0] = '\0';
        return 0;
    }
    return n;
}

void capsAddKeys(KeyDecoder* d) {
    // Key strings by their index in the standard order, and the PC
    // keystroke each stands for.
    static const struct {
        short index;
        int keystroke;
    } keys[] = {
        {87, keyUp},        {61, keyDown}, {79, keyLeft}, {83, keyRight},  {76, keyHome},
        {164, keyEnd},      {82, keyPgUp}, {81, keyPgDn}, {77, keyInsert}, {59, keyDelete},
        {148, keyShiftTab}, {165, 13},     {66, 59 << 8}, {68, 60 << 8},   {69, 61 << 8},
        {70, 62 << 8},      {71, 63 << 8}, {72, 64 << 8}, {73, 65 << 8},   {74, 66 << 8},
        {75, 67 << 8},      {67, 68 << 8}, {216, keyF11}, {217, keyF12},
    };
    if (!loaded) return;
    for (const auto& k : keys)
        if (const char* bytes = termInfoString(&info, k.index))
            keyDecoderAdd(d, bytes, k.keystroke);
}
