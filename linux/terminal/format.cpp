#include "linux/terminal/format.h"
#include "console/text.h"

namespace {

// ncurses' own stack depth: deeper pushes are dropped, pops of an empty
// stack give 0, as there.
constexpr int stackSize = 20;

struct Writer {
    char* out;
    int room, length;
    bool full;
    bool ended; // a NUL was written: nothing after it counts
    void put(char c) {
        if (ended) return;
        if (length < room - 1) {
            if (out) out[length] = c;
            ++length;
        } else
            full = true;
    }
};

// A conversion's flags and sizes, as ncurses hands them to printf: after
// the `%`, an optional `:` (which lets `-` be a flag rather than the
// operator), then `#`, ` ` and `-` flags, a width (a leading 0 pads with
// zeros) and a precision.
struct Format {
    bool left, alternate, space, zeros;
    int width, precision; // precision -1: none
    char conversion;      // d o x X c s, or another character: an operator
    bool bad;             // a form printf leaves undefined
};

const char* parseFormat(const char* p, Format* s) {
    *s = Format{false, false, false, false, 0, -1, 0, false};
    char first = *p;
    if (first != ':' && first != '#' && first != ' ' && first != '.' &&
        (first < '0' || first > '9')) { // the usual: no flags, no sizes
        s->conversion = first;
        return p;
    }
    bool colon = false, digits = false, dot = false;
    for (;; ++p) {
        char c = *p;
        if (c == ':' && !digits && !dot) {
            colon = true;
        } else if ((c == '#' || c == ' ' || (c == '-' && colon)) && !digits && !dot) {
            s->left |= c == '-';
            s->alternate |= c == '#';
            s->space |= c == ' ';
        } else if (c >= '0' && c <= '9') {
            int& value = dot ? s->precision : s->width;
            if (!dot && !digits && c == '0' && s->width == 0) {
                s->zeros = true; // printf's 0 flag
            } else {
                // ncurses drops a width past 10000; held there, the digits
                // that follow cannot overflow it
                if (value <= 10000) value = value * 10 + (c - '0');
                if (value > 10000) s->bad = true;
            }
            digits = true;
        } else if (c == '.') {
            if (dot) s->bad = true;
            dot = true;
            s->precision = 0;
        } else if (c == '#' || c == ' ' || c == ':' || (c == '-' && colon)) {
            s->bad = true; // a flag after the width: printf would be undefined
        } else {
            s->conversion = c;
            bool conversion = c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 'c' || c == 's';
            // Anything but a conversion after flags or sizes is no operator.
            if (!conversion && (colon || digits || dot || s->left || s->alternate || s->space))
                s->bad = true;
            return p;
        }
    }
}

// printf's %d %o %x %X for one int.
void putNumber(Writer* w, const Format& s, int value) {
    char digits[16];
    int n = 0;
    bool negative = s.conversion == 'd' && value < 0;
    unsigned v = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    unsigned base = s.conversion == 'o' ? 8 : s.conversion == 'd' ? 10 : 16;
    const char* set = s.conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (unsigned x = v; x; x /= base) digits[n++] = set[x % base];
    int precision = s.precision < 0 ? 1 : s.precision;
    int zeros = n < precision ? precision - n : 0;
    if (s.alternate && s.conversion == 'o' && zeros == 0 && (n == 0 || digits[n - 1] != '0'))
        zeros = 1;
    const char* prefix = negative                                  ? "-"
                         : s.conversion == 'd' && s.space          ? " "
                         : s.alternate && v && s.conversion == 'x' ? "0x"
                         : s.alternate && v && s.conversion == 'X' ? "0X"
                                                                   : "";
    int prefixLength = textLength(prefix);
    int length = prefixLength + zeros + n;
    int pad = s.width > length ? s.width - length : 0;
    if (s.zeros && !s.left && s.precision < 0) {
        zeros += pad; // printf pads with zeros after the sign
        pad = 0;
    }
    if (!s.left)
        for (int i = 0; i < pad; ++i) w->put(' ');
    for (int i = 0; i < prefixLength; ++i) w->put(prefix[i]);
    for (int i = 0; i < zeros; ++i) w->put('0');
    while (n) w->put(digits[--n]);
    if (s.left)
        for (int i = 0; i < pad; ++i) w->put(' ');
}

// A conversion we refuse: a string parameter (%s, %l), a parameter beyond
// the second (%p3 to %p9), or a form printf leaves undefined. `p` is just
// past the conversion.
bool refused(const Format& s, const char* p) {
    char c = s.conversion;
    return s.bad || c == 's' || c == 'l' || (c == 'p' && *p >= '3' && *p <= '9');
}

// One pass over the string without running it: whether it is one we take,
// and whether it names any parameter (one that names none takes them from
// the stack, as termcap's strings did: ncurses pushes them first).
struct Analysis {
    bool accepted;
    bool namesParameters;
    int conversions; // %d %o %x %X %c: the parameters a termcap-style string takes
};

Analysis analyse(const char* p) {
    Analysis a{true, false, 0};
    while (*p) {
        if (*p++ != '%') continue;
        Format s;
        p = parseFormat(p, &s);
        char c = s.conversion;
        if (c == '\0') break;
        ++p;
        if (refused(s, p)) a.accepted = false;
        if (c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 'c') ++a.conversions;
        if (c == 'p') {
            if (*p >= '0' && *p <= '9') a.namesParameters = true;
            if (*p) ++p;
        } else if ((c == 'P' || c == 'g') && *p) {
            ++p;
        } else if (c == '\'') { // %'c'
            if (*p) ++p;
            if (*p) ++p;
        } else if (c == '{') {
            while (*p >= '0' && *p <= '9') ++p;
            if (*p) ++p;
        }
    }
    return a;
}

struct Stack {
    int values[stackSize];
    int depth;
    void push(int v) {
        if (depth < stackSize) values[depth++] = v;
    }
    int pop() { return depth > 0 ? values[--depth] : 0; }
};

// Skips from after a %t (or %e) to just past the %e or %; that ends its
// part at this level of nesting (with `orElse` false, only a %;).
const char* skipPart(const char* p, bool orElse) {
    int level = 0;
    while (*p) {
        if (*p == '%') {
            ++p;
            if (*p == '?') {
                ++level;
            } else if (*p == ';') {
                if (level == 0) return p + 1;
                --level;
            } else if (*p == 'e' && orElse && level == 0) {
                return p + 1;
            }
            if (!*p) break;
        }
        ++p;
    }
    return p;
}

// Arithmetic wraps, as in two's complement, and division by 0 gives 0 as
// it does in ncurses: a description cannot stop the program with a trap.
int wrap(unsigned v) {
    return static_cast<int>(v);
}

// The operators that take two operands off the stack (the top one is the
// right-hand side) and push one result.
bool takesTwo(char c) {
    for (const char* o = "+-*/m&|^=<>AO"; *o; ++o)
        if (*o == c) return true;
    return false;
}

int applyTwo(char c, int x, int y) {
    switch (c) {
    case '+':
        return wrap(static_cast<unsigned>(x) + static_cast<unsigned>(y));
    case '-':
        return wrap(static_cast<unsigned>(x) - static_cast<unsigned>(y));
    case '*':
        return wrap(static_cast<unsigned>(x) * static_cast<unsigned>(y));
    case '/':
    case 'm':
        if (y == 0) return 0;
        if (y == -1)
            return c == '/' ? wrap(0u - static_cast<unsigned>(x))
                            : 0; // the one quotient that overflows
        return c == '/' ? x / y : x % y;
    case '&':
        return x & y;
    case '|':
        return x | y;
    case '^':
        return x ^ y;
    case '=':
        return x == y;
    case '<':
        return x < y;
    case '>':
        return x > y;
    case 'A':
        return x && y;
    default: // 'O'
        return x || y;
    }
}

// The variable a %P or %g names: %Pa to %Pz the string's own, %PA to %PZ
// the static ones; null for any other letter.
int* variable(char name, int* dynamic, int* fixed) {
    if (name >= 'a' && name <= 'z') return &dynamic[name - 'a'];
    if (name >= 'A' && name <= 'Z') return &fixed[name - 'A'];
    return nullptr;
}

} // namespace

bool termFormatAccepts(const char* cap) {
    return analyse(cap).accepted;
}

int termFormat(const char* cap, int p1, int p2, char* out, int room) {
    if (room < 1) return -1;
    char none[1];
    if (!out) out = none; // measured only: the Writer is given none
    out[0] = '\0';
    Analysis a = analyse(cap);
    if (!a.accepted) return -1;
    int param[2] = {p1, p2};
    int dynamic[26] = {}, fixed[26] = {};
    Stack stack{{}, 0};
    if (!a.namesParameters)
        for (int i = (a.conversions < 9 ? a.conversions : 9) - 1; i >= 0; --i)
            stack.push(i < 2 ? param[i] : 0);
    Writer w{out == none ? nullptr : out, room, 0, false, false};
    const char* p = cap;
    while (*p) {
        if (*p != '%') {
            w.put(*p++);
            continue;
        }
        Format s;
        p = parseFormat(p + 1, &s);
        char c = s.conversion;
        if (c == '\0') break;
        ++p;
        // Refused here too, not only by the analysis: a part skipped by %t
        // or %e may resume where the analysis read the string otherwise.
        if (refused(s, p)) {
            out[0] = '\0';
            return -1;
        }
        if (takesTwo(c)) {
            int y = stack.pop(), x = stack.pop();
            stack.push(applyTwo(c, x, y));
            continue;
        }
        switch (c) {
        case '%':
            w.put('%');
            break;
        case 'd':
        case 'o':
        case 'x':
        case 'X':
            putNumber(&w, s, stack.pop());
            break;
        case 'c': {
            // ncurses sends a 0 as \200, which the terminal takes for a NUL
            // that would end the string; another number whose low byte is
            // 0 does end it there.
            int v = stack.pop();
            char ch = v == 0 ? '\200' : static_cast<char>(v);
            if (ch == '\0') w.ended = true;
            w.put(ch);
            break;
        }
        case 'p':
            if (*p == '1' || *p == '2') stack.push(param[*p - '1']);
            if (*p) ++p;
            break;
        case 'P':
        case 'g':
            if (int* v = variable(*p, dynamic, fixed)) {
                if (c == 'P')
                    *v = stack.pop();
                else
                    stack.push(*v);
            }
            if (*p) ++p;
            break;
        case '\'':
            stack.push(static_cast<unsigned char>(*p));
            if (*p) ++p;
            if (*p) ++p; // the closing quote
            break;
        case '{': {
            unsigned v = 0;
            while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned>(*p++ - '0');
            stack.push(wrap(v));
            if (*p) ++p; // the closing brace
            break;
        }
        case '!':
            stack.push(!stack.pop());
            break;
        case '~':
            stack.push(~stack.pop());
            break;
        case 'i':
            param[0] = wrap(static_cast<unsigned>(param[0]) + 1);
            param[1] = wrap(static_cast<unsigned>(param[1]) + 1);
            break;
        case 't':
            if (!stack.pop()) p = skipPart(p, true);
            break;
        case 'e':
            p = skipPart(p, false);
            break;
        default: // %? and %; mark places only; unknown ones do nothing
            break;
        }
    }
    if (out != none) out[w.full ? 0 : w.length] = '\0';
    return w.full ? -1 : w.length;
}
