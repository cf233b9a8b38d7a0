// The one place that talks to ncurses' terminfo library; its header
// defines a macro for every capability name, so it stays in here.
#include "terminal_caps.h"
#include "keys.h"
#include <string.h>
#include <term.h>

namespace {

char pool[2048]; // the loaded description's strings, padding removed
int used;

// Copies a string without its padding ($<5>, $<100/>); "" when absent.
const char* keep(const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "";
    char* start = pool + used;
    while (*s && used < static_cast<int>(sizeof pool) - 1) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = strchr(s, '>');
            if (end) {
                s = end + 1;
                continue;
            }
        }
        pool[used++] = *s++;
    }
    pool[used++] = '\0';
    return start;
}

const char* str(const char* name) {
    return keep(tigetstr(name));
}

} // namespace

bool capsLoad(const char* term, int fd, TermCaps* caps) {
    *caps = TermCaps{};
    caps->cup = caps->sgr0 = caps->bold = caps->setaf = caps->setab = "";
    caps->setf = caps->setb = caps->clear = caps->smacs = caps->rmacs = caps->acsc = "";
    if (cur_term) del_curterm(cur_term);
    int error = 0;
    if (setupterm(term, fd, &error) != 0) return false;
    used = 0;
    caps->found = true;
    int colors = tigetnum("colors");
    caps->colors = colors > 0 ? colors : 0;
    caps->backColorErase = tigetflag("bce") > 0;
    caps->autoMargin = tigetflag("am") > 0;
    caps->eatNewline = tigetflag("xenl") > 0;
    caps->height = tigetnum("lines");
    caps->width = tigetnum("cols");
    caps->cup = str("cup");
    caps->sgr0 = str("sgr0");
    caps->bold = str("bold");
    caps->setaf = str("setaf");
    caps->setab = str("setab");
    caps->setf = str("setf");
    caps->setb = str("setb");
    caps->clear = str("clear");
    caps->smacs = str("smacs");
    caps->rmacs = str("rmacs");
    caps->acsc = str("acsc");
    return true;
}

int capsFormat(const char* cap, int p1, int p2, char* out, int room) {
    const char* s = nullptr;
    if (strcmp(cap, "\x1b[%i%p1%d;%p2%dH") == 0) {
        // The ANSI cursor address: formatted here, it costs a fraction of
        // the terminfo interpreter's work, and drawing moves the cursor often.
        static char ansi[24];
        char* p = ansi;
        *p++ = '\x1b';
        *p++ = '[';
        const int values[2] = {p1 + 1, p2 + 1};
        for (int v : values) {
            if (v >= 100) *p++ = static_cast<char>('0' + v / 100 % 10);
            if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
            *p++ = static_cast<char>('0' + v % 10);
            *p++ = ';';
        }
        p[-1] = 'H';
        *p = '\0';
        s = ansi;
    } else {
        s = tiparm(cap, p1, p2);
    }
    int n = 0;
    if (s)
        for (; *s && n < room - 1; ++s) {
            if (s[0] == '$' && s[1] == '<' && strchr(s, '>')) {
                s = strchr(s, '>');
                continue;
            }
            out[n++] = *s;
        }
    out[n] = '\0';
    return n;
}

void capsAddKeys(KeyDecoder* d) {
    static const struct {
        const char* name;
        int keystroke;
    } keys[] = {
        {"kcuu1", keyUp},     {"kcud1", keyDown},   {"kcub1", keyLeft},    {"kcuf1", keyRight},
        {"khome", keyHome},   {"kend", keyEnd},     {"kpp", keyPgUp},      {"knp", keyPgDn},
        {"kich1", keyInsert}, {"kdch1", keyDelete}, {"kcbt", keyShiftTab}, {"kent", 13},
        {"kf1", 59 << 8},     {"kf2", 60 << 8},     {"kf3", 61 << 8},      {"kf4", 62 << 8},
        {"kf5", 63 << 8},     {"kf6", 64 << 8},     {"kf7", 65 << 8},      {"kf8", 66 << 8},
        {"kf9", 67 << 8},     {"kf10", 68 << 8},    {"kf11", keyF11},      {"kf12", keyF12},
    };
    for (const auto& k : keys) {
        const char* s = tigetstr(k.name);
        if (s && s != reinterpret_cast<const char*>(-1)) keyDecoderAdd(d, s, k.keystroke);
    }
}
