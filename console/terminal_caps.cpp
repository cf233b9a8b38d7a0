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
    // Straight from the loaded description (term.h's names for its
    // fields): looking capabilities up by name costs more than the rest.
    caps->colors = max_colors > 0 ? max_colors : 0;
    caps->backColorErase = back_color_erase;
    caps->autoMargin = auto_right_margin;
    caps->eatNewline = eat_newline_glitch;
    caps->height = lines;
    caps->width = columns;
    caps->cup = keep(cursor_address);
    caps->sgr0 = keep(exit_attribute_mode);
    caps->bold = keep(enter_bold_mode);
    caps->setaf = keep(set_a_foreground);
    caps->setab = keep(set_a_background);
    caps->setf = keep(set_foreground);
    caps->setb = keep(set_background);
    caps->clear = keep(clear_screen);
    caps->smacs = keep(enter_alt_charset_mode);
    caps->rmacs = keep(exit_alt_charset_mode);
    caps->acsc = keep(acs_chars);
    return true;
}

namespace {

char* number(char* p, int v) {
    if (v >= 100) *p++ = static_cast<char>('0' + v / 100 % 10);
    if (v >= 10) *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
}

// The strings nearly every terminal has for moving the cursor and setting
// colours, evaluated here as terminfo's interpreter would: it costs many
// times more, and a screen needs dozens of them. Null for any other string.
const char* common(const char* cap, int p1, int p2, char* s) {
    char* p = s;
    *p++ = '\x1b';
    *p++ = '[';
    if (strcmp(cap, "\x1b[%i%p1%d;%p2%dH") == 0) { // ANSI cursor address
        p = number(p, p1 + 1);
        *p++ = ';';
        p = number(p, p2 + 1);
        *p++ = 'H';
    } else if (strcmp(cap, "\x1b[3%p1%dm") == 0 || strcmp(cap, "\x1b[4%p1%dm") == 0) {
        *p++ = cap[2]; // ANSI colour, eight of them
        p = number(p, p1);
        *p++ = 'm';
    } else if (strcmp(cap, "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m") ==
                   0 ||
               strcmp(cap, "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m") ==
                   0) { // xterm's 256 colours: 30-37, 90-97, then 38;5;n (40, 100, 48 behind)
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

} // namespace

int capsFormat(const char* cap, int p1, int p2, char* out, int room) {
    static char quick[32];
    const char* s = common(cap, p1, p2, quick);
    if (!s) s = tiparm(cap, p1, p2);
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
    const struct {
        const char* bytes;
        int keystroke;
    } keys[] = {
        {key_up, keyUp},     {key_down, keyDown}, {key_left, keyLeft},     {key_right, keyRight},
        {key_home, keyHome}, {key_end, keyEnd},   {key_ppage, keyPgUp},    {key_npage, keyPgDn},
        {key_ic, keyInsert}, {key_dc, keyDelete}, {key_btab, keyShiftTab}, {key_enter, 13},
        {key_f1, 59 << 8},   {key_f2, 60 << 8},   {key_f3, 61 << 8},       {key_f4, 62 << 8},
        {key_f5, 63 << 8},   {key_f6, 64 << 8},   {key_f7, 65 << 8},       {key_f8, 66 << 8},
        {key_f9, 67 << 8},   {key_f10, 68 << 8},  {key_f11, keyF11},       {key_f12, keyF12},
    };
    for (const auto& k : keys)
        if (k.bytes && k.bytes != reinterpret_cast<const char*>(-1))
            keyDecoderAdd(d, k.bytes, k.keystroke);
}
