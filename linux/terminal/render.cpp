#include "linux/terminal/render.h"
#include "console/text.h"
#include "linux/terminal/glyphs.h"
#include <stddef.h>
#include <string.h>

namespace {

// PC colour numbers 0-7 (black blue green cyan red magenta brown grey) in
// the ANSI order that setaf and setab take (black red green yellow blue
// magenta cyan white).
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Drawing sends a few bytes at a time: copied here rather than through
// memcpy and strlen, which cost more than the copy for so few.
void put(Output* out, const char* bytes, int n) {
    if (out->length + n > static_cast<int>(sizeof out->data)) outputFlush(out);
    char* to = out->data + out->length;
    for (int i = 0; i < n; ++i) to[i] = bytes[i];
    out->length += n;
}

void put(Output* out, const char* s) {
    put(out, s, textLength(s));
}

bool unknown(const Cell& c) {
    return c.ch == 0 && c.attr == 0xFF;
}

// One cell's glyph, copied as the four bytes it is stored in and counted
// at its length.
void putGlyph(Output* out, const GlyphBytes& g) {
    if (out->length + static_cast<int>(sizeof g) > static_cast<int>(sizeof out->data))
        outputFlush(out);
    memcpy(out->data + out->length, &g, sizeof g);
    out->length += g.length;
}

// Each byte's glyph on this terminal, looked up once for the whole run:
// the Unicode character in UTF-8; else the terminal's line-drawing
// character for a frame piece it has, and a plain ASCII stand-in for the
// rest (printable ASCII as it is).
void fillGlyphs(Renderer* r) {
    memset(r->inLineSet, 0, sizeof r->inLineSet);
    if (r->glyphs == Glyphs::utf8) { // the usual: the table as it is
        r->glyph = cp437Utf8.of;
        r->asciiAsIs = true; // the printable ASCII of code page 437 is ASCII's
        return;
    }
    GlyphBytes* own = r->ownGlyph;
    r->glyph = own;
    char lineSet[128] = {}; // VT100 line-drawing letter -> this terminal's byte, or 0
    for (const char* p = r->caps->acsc; p[0] && p[1]; p += 2)
        if (static_cast<unsigned char>(p[0]) < 128) lineSet[static_cast<int>(p[0])] = p[1];
    for (int b = 0; b < 256; ++b) {
        uint8_t ch = static_cast<uint8_t>(b);
        own[b] = GlyphBytes{{cp437ToAscii(ch), 0, 0}, 1};
        char letter = r->glyphs == Glyphs::lineDrawing ? cp437ToAcs(ch) : 0;
        if (letter && lineSet[static_cast<int>(letter)]) {
            own[b].bytes[0] = lineSet[static_cast<int>(letter)];
            r->inLineSet[b] = 1;
        }
    }
    r->asciiAsIs = true;
    for (int b = 0x20; b < 0x7F; ++b)
        if (own[b].length != 1 || own[b].bytes[0] != b) r->asciiAsIs = false;
}

bool sameLook(const Renderer* r, const Cell& a, const Cell& b) {
    return a.ch == b.ch && (!r->colour || a.attr == b.attr);
}

// Eight cells (sixteen bytes) at a time, as the compiler's vectors: one
// machine register where the machine has them, pairs of words where it
// has not.
typedef uint16_t Lanes __attribute__((vector_size(16)));
constexpr int laneCells = 8;
constexpr uint64_t allLanes = ~uint64_t{0};

Lanes loadLanes(const Cell* c) {
    static_assert(sizeof(Cell) == 2, "a cell is its character and attribute bytes");
    Lanes v;
    memcpy(&v, c, sizeof v);
    return v;
}

Lanes splat(uint16_t v) {
    return Lanes{v, v, v, v, v, v, v, v};
}

// A comparison's lanes (each all ones or none) as a byte each of one
// word, the first lane lowest.
uint64_t laneBytes(Lanes v) {
    typedef uint8_t Bytes __attribute__((vector_size(8)));
    const Bytes bytes = __builtin_convertvector(v, Bytes);
    uint64_t word;
    memcpy(&word, &bytes, sizeof word);
    return word;
}

// The first lane of `bytes` (laneBytes) that is set, or laneCells when
// none is.
int firstSet(uint64_t bytes) {
    return bytes ? __builtin_ctzll(bytes) / 8 : laneCells;
}

// The number of cells from `col` on (up to `end`) that the terminal
// already shows as `want` has them; without colours only the characters
// count, the attribute bytes masked off.
int unchangedCells(const Renderer* r, const Cell* have, const Cell* want, int col, int end) {
    const Lanes look = splat(r->colour ? 0xFFFF : 0x00FF);
    auto same = [&](int at) {
        return laneBytes(((loadLanes(have + at) ^ loadLanes(want + at)) & look) == 0);
    };
    int at = col;
    // Sixteen cells a turn while they last (the usual: a blank row), then eight.
    for (; at + 2 * laneCells <= end; at += 2 * laneCells)
        if ((same(at) & same(at + laneCells)) != allLanes) break;
    for (; at + laneCells <= end; at += laneCells)
        if (const uint64_t bytes = same(at); bytes != allLanes) return at + firstSet(~bytes) - col;
    while (at < end && sameLook(r, have[at], want[at])) ++at;
    return at - col;
}

void resetPen(Renderer* r, Output* out) {
    if (r->caps->sgr0[0]) put(out, r->caps->sgr0);
    r->penFg = r->penBg = r->penAttr = -1;
    r->penBold = 0;
    r->lineMode = -1; // some terminals' sgr0 also leaves the line-drawing set
}

// A colour's string, made once. Where the terminal has fewer than 16
// colours, a bright foreground is bold (setPen) with the dim colour, and
// then also the 16-colour code (ECMA-48's 90-97) when the dim one is the
// plain ANSI form: terminals that brighten bold show it either way, those
// that do not (and most take the 16-colour codes whatever their
// description says) get the bright colour, and the rest ignore the code.
const char* colourString(Renderer* r, bool foreground, int pc) {
    char* s = r->colours[foreground ? pc : 16 + pc];
    if (s[0]) return s;
    const TermCaps* c = r->caps;
    constexpr int room = sizeof r->colours[0];
    if (foreground && r->brightByBold) {
        int n = c->setaf[0] ? capsFormat(c->setaf, ansiColour[pc & 7], 0, s, room)
                            : capsFormat(c->setf, pc & 7, 0, s, room);
        if (pc >= 8 && n == 5 && s[0] == '\x1b' && s[1] == '[' && s[2] == '3' && s[4] == 'm' &&
            s[3] >= '0' && s[3] <= '7') {
            const char bright[] = {'\x1b', '[', '9', s[3], 'm', '\0'};
            for (int i = 0; i < 6; ++i) s[5 + i] = bright[i];
        }
    } else if (foreground) {
        if (c->setaf[0])
            capsFormat(c->setaf, ansiColour[pc & 7] + (pc & 8), 0, s, room);
        else
            capsFormat(c->setf, pc, 0, s, room);
    } else {
        if (c->setab[0])
            capsFormat(c->setab, ansiColour[pc], 0, s, room);
        else
            capsFormat(c->setb, pc, 0, s, room);
    }
    return s;
}

bool penIs(const Renderer* r, uint8_t attr) {
    return !r->colour || r->penAttr == attr;
}

// The colours of a PC attribute; a colour already in force is not sent again.
void setPen(Renderer* r, uint8_t attr, Output* out) {
    if (!r->colour || penIs(r, attr)) return;
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (r->brightByBold) {
        int bold = fg >= 8 ? 1 : 0;
        if (r->penBold != bold && bold == 0) resetPen(r, out); // only sgr0 ends bold
        if (bold && r->penBold != 1) {
            put(out, r->caps->bold);
            r->penBold = 1;
        }
    }
    if (fg != r->penFg) put(out, colourString(r, true, fg));
    if (bg != r->penBg) put(out, colourString(r, false, bg));
    r->penFg = fg;
    r->penBg = bg;
    r->penAttr = attr;
}

void setLineMode(Renderer* r, int mode, Output* out) {
    if (r->glyphs != Glyphs::lineDrawing || r->lineMode == mode) return;
    put(out, mode ? r->caps->smacs : r->caps->rmacs);
    r->lineMode = mode;
}

// A number of three digits or more in decimal: a window that large is rare.
[[gnu::cold]] char* putLongDecimal(int value, char* to) {
    int digits = 0;
    for (int v = value; v > 0; v /= 10) ++digits;
    for (int at = digits - 1; at >= 0; --at, value /= 10)
        to[at] = static_cast<char>('0' + value % 10);
    return to + digits;
}

// A row or column number (from 1) in decimal: a screen's take one or two digits.
char* putDecimal(int value, char* to) {
    if (value < 10) {
        *to = static_cast<char>('0' + value);
        return to + 1;
    }
    if (value >= 100) return putLongDecimal(value, to);
    to[0] = static_cast<char>('0' + value / 10);
    to[1] = static_cast<char>('0' + value % 10);
    return to + 2;
}

// "\E[%i%p1%d;%p2%dH" for row and col (from 0), as the formatter would
// write it, without going through it: the address most terminals take is
// the one string drawing formats over and over. Room for 16 bytes.
int ansiAddress(int row, int col, char* out) {
    char* to = out;
    *to++ = '\x1b';
    *to++ = '[';
    to = putDecimal(row + 1, to);
    *to++ = ';';
    to = putDecimal(col + 1, to);
    *to++ = 'H';
    return static_cast<int>(to - out);
}

void moveTo(Renderer* r, int row, int col, Output* out) {
    if (r->row == row && r->col == col) return;
    // A short way right along the row: writing the cells in between again
    // (they already show the right thing) is shorter than a cursor address
    // (at least six bytes) when they take fewer bytes.
    if (r->row == row && r->col >= 0 && r->col < col && col - r->col < 6) {
        int cost = 0;
        for (int c = r->col; c < col; ++c) {
            const Cell& cell = r->front[row][c];
            if (unknown(cell) || !penIs(r, cell.attr) ||
                (r->glyphs == Glyphs::lineDrawing && r->inLineSet[cell.ch] != r->lineMode)) {
                cost = 6;
                break;
            }
            cost += r->glyph[cell.ch].length;
        }
        if (cost < 6) {
            for (int c = r->col; c < col; ++c) putGlyph(out, r->glyph[r->front[row][c].ch]);
            r->col = col;
            return;
        }
    }
    // Formatted where it goes: a buffer of capsCupRoom on the stack would
    // take a page of its own.
    if (out->length + capsCupRoom > static_cast<int>(sizeof out->data)) outputFlush(out);
    char* cup = out->data + out->length;
    int n = r->ansiCup ? ansiAddress(row, col, cup)
                       : capsFormat(r->caps->cup, row, col, cup, capsCupRoom);
    out->length += n < 0 ? 0 : n; // a refused address moves nothing
    r->row = row;
    r->col = col;
}

// Writing this cell would scroll the terminal: its bottom-right corner
// when it wraps at once (am without xenl).
bool scrollsIfWritten(const Renderer* r, int row, int col) {
    return row == r->rows - 1 && col == r->cols - 1 && r->caps->autoMargin && !r->caps->eatNewline;
}

// The terminal blank in the clear's colours, as clrscr leaves the PC
// screen; terminals without bce clear to their own background, so there
// the blanks are written, over the whole window as the terminal reports
// it (a window larger than the picture is the screen's colour all over, as
// on a terminal with bce), but no more than paintRows x paintCols of it:
// a size claimed past any real window costs no more than that.
constexpr int paintRows = 256, paintCols = 512;

void clearAll(Renderer* r, uint8_t attr, Output* out) {
    setPen(r, attr, out);
    setLineMode(r, 0, out);
    bool painted = r->caps->clear[0] && (r->caps->backColorErase || !r->colour);
    if (r->caps->clear[0]) {
        put(out, r->caps->clear);
        r->row = r->col = 0;
    }
    if (!painted) {
        // A blank is the one byte ' ' in every set: a row of them is filled
        // at once (some two thousand cells a clear, three clears a run).
        int rows = r->rows < paintRows ? r->rows : paintRows;
        int cols = r->cols < paintCols ? r->cols : paintCols;
        static_assert(paintCols < static_cast<int>(sizeof out->data), "a row fits the buffer");
        if (r->caps->clear[0] && r->caps->autoMargin && cols == r->cols) {
            // From the clear's home on, the rows wrap one into the next:
            // no address for each (the last cell left out where it would
            // scroll).
            int left = rows * cols - (scrollsIfWritten(r, rows - 1, cols - 1) ? 1 : 0);
            while (left > 0) {
                int room = static_cast<int>(sizeof out->data) - out->length;
                if (room == 0) {
                    outputFlush(out);
                    continue;
                }
                int n = left < room ? left : room;
                memset(out->data + out->length, ' ', n);
                out->length += n;
                left -= n;
            }
            rows = 0;
        }
        r->row = r->col = -1;
        for (int row = 0; row < rows; ++row) {
            moveTo(r, row, 0, out);
            int n = cols;
            if (cols == r->cols && scrollsIfWritten(r, row, cols - 1)) --n;
            if (out->length + n > static_cast<int>(sizeof out->data)) outputFlush(out);
            memset(out->data + out->length, ' ', n);
            out->length += n;
            r->row = r->col = -1;
        }
    }
    static_assert(screenCols % laneCells == 0, "a row is whole lanes");
    const Lanes blank = splat(static_cast<uint16_t>(' ' | attr << 8));
    for (auto& line : r->front)
#pragma GCC unroll 10
        for (int col = 0; col < screenCols; col += laneCells)
            memcpy(line + col, &blank, sizeof blank);
}

// Puts in force what `cell` needs (colours, character set) and makes room
// for the `left` cells of the run from it on. Out of line: drawRun's loop
// meets it only where a run changes colours or sets.
[[gnu::noinline]] void prepareCell(Renderer* r, const Cell& cell, int left, Output* out) {
    if (!penIs(r, cell.attr)) setPen(r, cell.attr, out);
    if (r->glyphs == Glyphs::lineDrawing) setLineMode(r, r->inLineSet[cell.ch], out);
    if (out->length + left * static_cast<int>(sizeof(GlyphBytes)) >
        static_cast<int>(sizeof out->data))
        outputFlush(out);
}

uint16_t cellWord(const Cell* c) {
    uint16_t w;
    memcpy(&w, c, sizeof w);
    return w;
}

// Where a run of changed cells that starts at `col` (in the pen `pen`)
// ends: at the first cell after it that the terminal already shows right
// or that needs another pen, else at `end`. Eight cells a turn.
int runEnd(const Cell* have, const Cell* want, int col, int end, uint16_t lookMask,
           uint16_t penMask, uint16_t pen) {
    const Lanes look = splat(lookMask), penBits = splat(penMask), pens = splat(pen);
    int at = col + 1;
    for (; at + laneCells <= end; at += laneCells) {
        const Lanes w = loadLanes(want + at);
        const Lanes stops = (((w ^ loadLanes(have + at)) & look) == 0) | ((w & penBits) != pens);
        const int first = firstSet(laneBytes(stops));
        if (first < laneCells) return at + first;
    }
    if (at < end && at + laneCells <= screenCols) {
        // The last few cells as eight of the row's, those from `end` on
        // stopping the run too.
        const Lanes w = loadLanes(want + at);
        const Lanes lane = {0, 1, 2, 3, 4, 5, 6, 7};
        const Lanes stops = (((w ^ loadLanes(have + at)) & look) == 0) | ((w & penBits) != pens) |
                            (lane >= splat(uint16_t(end - at)));
        return at + firstSet(laneBytes(stops));
    }
    for (; at < end; ++at) {
        const uint16_t w = cellWord(want + at);
        if (((w ^ cellWord(have + at)) & lookMask) == 0 || (w & penMask) != pen) break;
    }
    return at;
}

// The glyphs of the cells from `col` up to `end` at `to`, where room is
// made for four bytes a cell; returns where they end. Eight cells are
// looked at a time: where the terminal shows printable ASCII as it is
// (UTF-8 and the ASCII stand-ins), eight of it go as the eight bytes they
// are, and any eight cells alike (a frame's line) as one glyph eight times,
// made once for the run; else the printable ASCII leading up to the first
// other cell, and that cell, go, and the next eight are looked at from
// there.
char* putGlyphs(const Renderer* r, const Cell* cells, int col, int end, char* to) {
    typedef uint8_t Bytes __attribute__((vector_size(8)));
    typedef int8_t SignedBytes __attribute__((vector_size(8)));
    const GlyphBytes* glyph = r->glyph;
    char eight[8 * sizeof(GlyphBytes)]; // one glyph eight times over
    int repeated = -1;                  // the byte whose glyph that is, or -1
    auto putOne = [&](uint8_t ch) {
        memcpy(to, &glyph[ch], sizeof glyph[ch]);
        to += glyph[ch].length;
    };
    if (r->asciiAsIs) {
        while (col + laneCells <= end) {
            const Bytes bytes =
                __builtin_convertvector(loadLanes(cells + col) & splat(0x00FF), Bytes);
            uint64_t word;
            memcpy(&word, &bytes, sizeof word);
            memcpy(to, &word, sizeof word);
            // Printable ASCII (0x20 to 0x7E) is what one more makes 0x21 to
            // 0x7F, the signed bytes above 0x20; the rest wrap to 0x80 up,
            // or to 0x00 up to 0x20.
            const SignedBytes above = reinterpret_cast<SignedBytes>(bytes + 1) > 0x20;
            uint64_t printable;
            memcpy(&printable, &above, sizeof printable);
            if (printable == allLanes) {
                to += laneCells;
                col += laneCells;
            } else if (word == (word & 0xFF) * 0x0101010101010101u) { // eight alike
                const uint8_t ch = static_cast<uint8_t>(word);
                const GlyphBytes& g = glyph[ch];
                if (repeated != ch) {
#pragma GCC unroll 8
                    for (int i = 0; i < laneCells; ++i) memcpy(eight + i * g.length, &g, sizeof g);
                    repeated = ch;
                }
                memcpy(to, eight, sizeof eight);
                to += laneCells * g.length;
                col += laneCells;
            } else {
                const int ascii = firstSet(~printable);
                to += ascii;
                col += ascii;
                putOne(cells[col++].ch);
            }
        }
    }
    for (; col < end; ++col) putOne(cells[col].ch);
    return to;
}

// Draws the changed cells from `col` on (up to `end`), the cursor already
// there; returns the column after them. Cells are taken as 16-bit words
// (character, then attribute in the high byte). Each run of cells that
// need no change of colours or set is measured first (runEnd), then its
// glyphs go out one after another, room already made for them.
template <bool lineDrawing>
int drawRun(Renderer* r, Cell* have, const Cell* want, int col, int end, Output* out) {
    // What makes two cells look alike, and what the pen has to match:
    // without colours only the character counts and there is no pen.
    const uint16_t lookMask = r->colour ? 0xFFFF : 0x00FF;
    const uint16_t penMask = r->colour ? 0xFF00 : 0;
    const GlyphBytes* glyph = r->glyph;
    const uint8_t* inLineSet = r->inLineSet;
    while (col < end) {
        uint16_t cell = cellWord(want + col);
        if (((cell ^ cellWord(have + col)) & lookMask) == 0) break;
        prepareCell(r, want[col], end - col, out);
        const uint16_t pen = cell & penMask;
        char* to = out->data + out->length;
        const char* const from = to;
        if constexpr (lineDrawing) {
            // The set in force counts too: cell by cell.
            const uint8_t set = inLineSet[cell & 0xFF];
            for (;;) {
                const GlyphBytes& g = glyph[cell & 0xFF];
                memcpy(to, &g, sizeof g);
                to += g.length;
                memcpy(have + col, &cell, sizeof cell);
                if (++col == end) break;
                cell = cellWord(want + col);
                if (((cell ^ cellWord(have + col)) & lookMask) == 0) break; // the run ends
                if ((cell & penMask) != pen || inLineSet[cell & 0xFF] != set) break;
            }
        } else {
            const int stop = runEnd(have, want, col, end, lookMask, penMask, pen);
            to = putGlyphs(r, want, col, stop, to);
            for (; col + laneCells <= stop; col += laneCells)
                memcpy(have + col, want + col, laneCells * sizeof(Cell));
            for (; col < stop; ++col) have[col] = want[col];
        }
        out->length += static_cast<int>(to - from);
    }
    return col;
}

} // namespace

void outputFlush(Output* out) {
    if (out->length > 0 && out->sink) out->sink(out->data, out->length, out->context);
    out->length = 0;
}

bool rendererHasLineDrawing(const TermCaps* caps) {
    if (!caps->smacs[0] || !caps->rmacs[0]) return false;
    for (const char* need = "lkmjqx"; *need; ++need) {
        bool found = false;
        for (const char* p = caps->acsc; p[0] && p[1]; p += 2)
            if (p[0] == *need) found = true;
        if (!found) return false;
    }
    return true;
}

void rendererInit(Renderer* r, const TermCaps* caps, Glyphs glyphs, bool colour, int rows,
                  int cols) {
    // Not the glyphs of our own and the terminal's picture: they are set
    // when first used (the first frame begins with a clear).
    memset(r, 0, offsetof(Renderer, ownGlyph));
    r->caps = caps;
    r->glyphs = glyphs;
    r->colour = colour;
    r->brightByBold = caps->colors < 16;
    r->ansiCup = strcmp(caps->cup, "\x1b[%i%p1%d;%p2%dH") == 0;
    fillGlyphs(r);
    rendererForget(r, rows, cols);
}

void rendererForget(Renderer* r, int rows, int cols) {
    r->rows = rows;
    r->cols = cols;
    r->fresh = true;
    r->tooSmallAttr = -1;
    r->penFg = r->penBg = r->penAttr = r->penBold = r->lineMode = -1;
    r->row = r->col = -1;
}

bool rendererTooSmall(const Renderer* r) {
    return r->rows < renderMinRows || r->cols < renderMinCols;
}

namespace {

// A word of the too-small note: its bytes and the columns it takes.
struct Word {
    char text[12];
    int bytes, width;
};

[[gnu::cold]] int addWord(Word* words, int n, const char* text, int width = -1) {
    Word& w = words[n];
    w.bytes = 0;
    while (text[w.bytes] && w.bytes < static_cast<int>(sizeof w.text) - 1) {
        w.text[w.bytes] = text[w.bytes];
        ++w.bytes;
    }
    w.text[w.bytes] = 0;
    w.width = width < 0 ? w.bytes : width;
    return n + 1;
}

// `value` in decimal, then `tail`.
[[gnu::cold]] int addNumber(Word* words, int n, int value, const char* tail) {
    char digits[12];
    int d = 0;
    do digits[d++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) > 0 && d < 6);
    char text[12];
    int at = 0;
    while (d > 0) text[at++] = digits[--d];
    while (*tail && at < 11) text[at++] = *tail++;
    text[at] = 0;
    return addWord(words, n, text);
}

// The note's words in one of its wordings, the longest first; the
// shorter ones keep the window's size, which says what is wrong.
//   ADAPTIX needs 79 × 23 — this window is 60 × 20: enlarge it
//   ADAPTIX needs 79 × 23 — this window is 60 × 20
//   needs 79 × 23, window 40 × 1
//   40 × 1, needs 79 × 23
//   40 × 1
constexpr int noteWordings = 5;

[[gnu::cold]] int noteWords(Word* words, int wording, int rows, int cols, bool unicode) {
    const char* times = unicode ? "\xc3\x97" : "x";
    int n = 0;
    auto need = [&](const char* tail) {
        n = addNumber(words, n, renderMinCols, "");
        n = addWord(words, n, times, 1);
        n = addNumber(words, n, renderMinRows, tail);
    };
    auto have = [&](const char* tail) {
        n = addNumber(words, n, cols, "");
        n = addWord(words, n, times, 1);
        n = addNumber(words, n, rows, tail);
    };
    switch (wording) {
    case 0:
    case 1:
        n = addWord(words, n, "ADAPTIX");
        n = addWord(words, n, "needs");
        need("");
        n = addWord(words, n, unicode ? "\xe2\x80\x94" : "-", 1);
        n = addWord(words, n, "this");
        n = addWord(words, n, "window");
        n = addWord(words, n, "is");
        have(wording == 0 ? ":" : "");
        if (wording == 0) {
            n = addWord(words, n, "enlarge");
            n = addWord(words, n, "it");
        }
        break;
    case 2:
        n = addWord(words, n, "needs");
        need(",");
        n = addWord(words, n, "window");
        have("");
        break;
    case 3:
        have(",");
        n = addWord(words, n, "needs");
        need("");
        break;
    default:
        have("");
    }
    return n;
}

// The note in lines of whole words at most `width` columns wide, at most
// `room` of them: the longest wording that fits whole, else the shortest
// with its words cut.
struct Note {
    Word words[16];
    int starts[16], ends[16], widths[16], lines;
};

[[gnu::cold]] void layOutNote(Note* note, int rows, int cols, bool unicode, int width, int room) {
    for (int wording = 0; wording < noteWordings; ++wording) {
        int n = noteWords(note->words, wording, rows, cols, unicode);
        bool whole = true;
        note->lines = 0;
        for (int i = 0; i < n;) {
            if (note->lines == room) {
                whole = false;
                break;
            }
            if (note->words[i].width > width) whole = false;
            int w = note->words[i].width < width ? note->words[i].width : width, j = i + 1;
            while (j < n && w + 1 + note->words[j].width <= width) w += 1 + note->words[j++].width;
            note->starts[note->lines] = i;
            note->ends[note->lines] = j;
            note->widths[note->lines++] = w;
            i = j;
        }
        if (whole) return;
    }
}

// One line of the note: its words, each cut to what is left of `width`.
[[gnu::cold]] int noteLine(const Note& note, int line, int width, char* out) {
    int n = 0, left = width;
    for (int i = note.starts[line]; i < note.ends[line] && left > 0; ++i) {
        if (i > note.starts[line]) {
            out[n++] = ' ';
            --left;
        }
        const Word& w = note.words[i];
        int bytes = w.width <= left ? w.bytes : left; // cut: ASCII only
        for (int b = 0; b < bytes; ++b) out[n++] = w.text[b];
        left -= w.width <= left ? w.width : left;
    }
    return n;
}

} // namespace

[[gnu::cold]] void renderTooSmall(Renderer* r, const Screen& s, Output* out) {
    if (r->tooSmallAttr == s.clearAttr) return; // already there
    resetPen(r, out);                           // whatever the shell, or a frame, left in force
    clearAll(r, s.clearAttr, out);
    // Lines of whole words, one row kept free below them for the cursor.
    int width = r->rows > 1 ? r->cols : r->cols - 1;
    int room = r->rows > 1 ? r->rows - 1 : 1;
    Note note;
    layOutNote(&note, r->rows, r->cols, r->glyphs == Glyphs::utf8, width, room);
    int top = r->rows > 1 ? (r->rows - 1 - note.lines) / 2 : 0;
    for (int line = 0; line < note.lines; ++line) {
        moveTo(r, top + line, (width - note.widths[line]) / 2, out);
        char text[16 * 13];
        put(out, text, noteLine(note, line, width, text));
        r->row = r->col = -1;
    }
    if (r->rows > 1)
        moveTo(r, top + note.lines < r->rows ? top + note.lines : r->rows - 1, 0, out);
    else
        moveTo(r, 0, r->cols - 1, out);
    r->tooSmallAttr = s.clearAttr;
    r->fresh = true; // the screen itself is drawn afresh once the window is large enough
}

[[gnu::cold]] int renderTooSmallText(int rows, int cols, bool unicode, char* out) {
    int lines = rows < renderTooSmallTextRows ? rows : renderTooSmallTextRows;
    // Never the last column: a terminal that wraps there would add a row.
    int width = (cols < renderTooSmallTextCols ? cols : renderTooSmallTextCols) - 1;
    if (width < 1) width = 1;
    if (lines < 1) lines = 1;
    Note note;
    layOutNote(&note, rows, cols, unicode, width, lines);
    int top = (lines - note.lines) / 2, n = 0;
    for (int row = 0; row < lines; ++row) {
        if (row > 0) out[n++] = '\n';
        int line = row - top;
        if (line < 0 || line >= note.lines) continue;
        for (int pad = (width - note.widths[line]) / 2; pad > 0; --pad) out[n++] = ' ';
        n += noteLine(note, line, width, out + n);
    }
    return n;
}

void renderFrame(Renderer* r, const Screen& s, Output* out) {
    r->tooSmallAttr = -1;
    if (r->fresh) {
        resetPen(r, out); // whatever the shell left in force
        // Terminals whose smacs is a shift (SO) reach the line-drawing set
        // only once enacs has put it there; the shell, or whatever ran
        // while we were stopped, may have put another.
        if (r->glyphs == Glyphs::lineDrawing) put(out, r->caps->enacs);
    }
    if (r->fresh || s.clears != r->clears) {
        clearAll(r, s.clearAttr, out);
        r->fresh = false;
        r->clears = s.clears;
    }
    int rows = r->rows < screenRows ? r->rows : screenRows;
    int cols = r->cols < screenCols ? r->cols : screenCols;
    // The cell that stays unwritten, if any (see scrollsIfWritten).
    int lastRow = scrollsIfWritten(r, r->rows - 1, r->cols - 1) ? r->rows - 1 : -1;
    for (int row = 0; row < rows; ++row) {
        const Cell* want = s.cells[row];
        Cell* have = r->front[row];
        int end = row == lastRow && cols == r->cols ? cols - 1 : cols;
        // Past the written range the row is as the clear left it, and so
        // is the terminal's: most of a screen is never looked at.
        if (s.writtenLast[row] + 1 < end) end = s.writtenLast[row] + 1;
        for (int col = s.writtenFirst[row]; col < end;) {
            col += unchangedCells(r, have, want, col, end);
            if (col == end) break;
            // A run of changed cells: one move, then the cells one after another.
            moveTo(r, row, col, out);
            col = r->glyphs == Glyphs::lineDrawing ? drawRun<true>(r, have, want, col, end, out)
                                                   : drawRun<false>(r, have, want, col, end, out);
            r->col = col;
            if (col >= r->cols)
                r->row = r->col = -1; // at the margin: where the next one goes varies
        }
    }
    int x = s.curX > cols ? cols : s.curX, y = s.curY > rows ? rows : s.curY;
    moveTo(r, (y < 1 ? 1 : y) - 1, (x < 1 ? 1 : x) - 1, out);
    setLineMode(r, 0, out); // whatever else reaches the terminal meanwhile reads as text
}

void renderLeave(Renderer* r, Output* out) {
    if (r->colour || r->penBold != 0) resetPen(r, out);
    setLineMode(r, 0, out);
    // Column 1 of the next row: addressed in the common form where the
    // cursor is known and not on the last row (a line end is a pass of its
    // own through the terminal's driver), else a line end, which scrolls
    // and which every terminal takes.
    if (r->ansiCup && r->row >= 0 && r->row + 1 < r->rows)
        moveTo(r, r->row + 1, 0, out);
    else
        put(out, "\r\n", 2);
    r->row = r->col = -1;
}

int renderText(const Screen& s, char* out) {
    int n = 0;
    for (const auto& line : s.cells) {
        // Up to the last cell that is not blank (byte 0 shows as one too).
        int last = screenCols;
        while (last > 0 && (line[last - 1].ch == ' ' || line[last - 1].ch == 0)) --last;
        // Four bytes copied for each cell, its length counted: the last
        // cell's spare bytes land where the line's end goes.
        for (int col = 0; col < last; ++col) {
            const GlyphBytes& g = cp437Utf8.of[line[col].ch];
            memcpy(out + n, &g, sizeof g);
            n += g.length;
        }
        out[n++] = '\n';
    }
    return n;
}
