#include "linux/terminal/fallback.h"

namespace {

bool startsWith(const char* s, const char* prefix) {
    while (*prefix && *s == *prefix) ++s, ++prefix;
    return *prefix == 0;
}

bool contains(const char* s, const char* part) {
    for (; *s; ++s)
        if (startsWith(s, part)) return true;
    return false;
}

// What all of each family have; colour strings in the forms that the
// quick formatter fills in.
constexpr const char* ansiCup = "\x1b[%i%p1%d;%p2%dH";
// Must match the text classify compares against, or formatting falls back to the full formatter.
// Colour 12, for example, comes out as ESC[94m: 9, then 12 - 8.
constexpr const char* xtermSetaf =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr const char* xtermSetab =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
constexpr const char* ansiSetaf = "\x1b[3%p1%dm";
constexpr const char* ansiSetab = "\x1b[4%p1%dm";
// The VT100 line-drawing set, as the terminal's own designation or shift
// reaches it.
constexpr const char* vt100Acs = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr const char* shiftedAcs =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

enum class Family { none, xterm, linuxConsole, screen };

Family familyOf(const char* term) {
    if (!term || !*term) return Family::none;
    if (startsWith(term, "screen") || startsWith(term, "tmux")) return Family::screen;
    if (startsWith(term, "linux")) return Family::linuxConsole;
    static const char* const xtermLike[] = {"xterm",   "kitty",  "alacritty", "foot",
                                            "wezterm", "mlterm", "konsole",   "rxvt-unicode"};
    for (const char* name : xtermLike)
        if (startsWith(term, name)) return Family::xterm;
    if (contains(term, "-256color")) return Family::xterm;
    return Family::none;
}

} // namespace

bool capsFallback(const char* term, TermCaps* caps) {
    *caps = TermCaps{};
    caps->cup = caps->sgr0 = caps->bold = caps->setaf = caps->setab = "";
    caps->setf = caps->setb = caps->clear = caps->enacs = caps->smacs = caps->rmacs = "";
    caps->acsc = "";
    Family family = familyOf(term);
    if (family == Family::none) return false;
    caps->found = true;
    caps->autoMargin = caps->eatNewline = true;
    caps->cup = ansiCup;
    caps->bold = "\x1b[1m";
    bool many = contains(term, "256color") || family == Family::xterm;
    caps->colors = many ? 256 : 8;
    caps->setaf = many ? xtermSetaf : ansiSetaf;
    caps->setab = many ? xtermSetab : ansiSetab;
    switch (family) {
    case Family::xterm:
        // Not every one of them fills a clear with the current background:
        // the blanks are written instead.
        caps->sgr0 = "\x1b(B\x1b[m";
        caps->clear = "\x1b[H\x1b[2J";
        caps->smacs = "\x1b(0";
        caps->rmacs = "\x1b(B";
        caps->acsc = vt100Acs;
        break;
    case Family::linuxConsole:
    case Family::screen:
        // Both draw lines from G1, designated once and shifted in and out;
        // screen designates G0 as well, and only the console fills a clear
        // with the current background.
        caps->backColorErase = family == Family::linuxConsole;
        caps->sgr0 = "\x1b[m\x0f";
        caps->clear = "\x1b[H\x1b[J";
        caps->enacs = family == Family::linuxConsole ? "\x1b)0" : "\x1b(B\x1b)0";
        caps->smacs = "\x0e";
        caps->rmacs = "\x0f";
        caps->acsc = shiftedAcs;
        break;
    case Family::none:
        break;
    }
    return true;
}
