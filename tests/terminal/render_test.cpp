// Drawing the cell model, fed straight into libvterm: the cases a real
// terminal emulator in a pty cannot show (it clears with the current
// background and never scrolls at the last cell).
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "linux/terminal/glyphs.h"
#include "linux/terminal/info.h"
#include "linux/terminal/render.h"

namespace {

void collect(const char* bytes, int n, void* context) {
    static_cast<std::string*>(context)->append(bytes, n);
}

struct Drawing {
    TermCaps caps;
    TermInfo description;
    Renderer renderer;
    Output out;
    std::string bytes;

    Drawing(const char* term, Glyphs glyphs, int rows = 25, int cols = 80) {
        EXPECT_TRUE(capsLoad(term, &caps, &description)) << term;
        rendererInit(&renderer, &caps, glyphs, caps.colors >= 8, rows, cols);
        out.length = 0;
        out.sink = collect;
        out.context = &bytes;
    }
    std::string frame(const Screen& s) {
        bytes.clear();
        renderFrame(&renderer, s, &out);
        outputFlush(&out);
        return bytes;
    }
    std::string leave() {
        bytes.clear();
        renderLeave(&renderer, &out);
        outputFlush(&out);
        return bytes;
    }
};

struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    Emulator(int rows, int cols, bool utf8) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, utf8);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        feed("\x1b)B"); // G1 as ASCII, as in xterm (libvterm's own is line drawing)
    }
    ~Emulator() { vterm_free(vt); }
    VTermPos cursor() {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        return pos;
    }
    void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    std::string row(int r, int from, int to) {
        std::string out;
        for (int c = from; c <= to; ++c) {
            uint32_t cp = cell(r, c).chars[0];
            if (cp < 0x80)
                out += static_cast<char>(cp ? cp : ' ');
            else // all box drawing here: three bytes
                out += {static_cast<char>(0xE0 | (cp >> 12)),
                        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                        static_cast<char>(0x80 | (cp & 0x3F))};
        }
        return out;
    }
};

// A screen just cleared in `attr`, with the cursor home: no row written.
Screen cleared(uint8_t attr) {
    Screen s{};
    for (auto& line : s.cells)
        for (auto& c : line) c = Cell{' ', attr};
    s.curX = s.curY = 1;
    s.attribute = s.clearAttr = attr;
    s.clears = 1;
    for (int row = 0; row < screenRows; ++row) {
        s.writtenFirst[row] = screenCols;
        s.writtenLast[row] = 0;
    }
    return s;
}

// The cell at row and col (from 0), marked written as the console marks it.
Cell& written(Screen& s, int row, int col) {
    if (col < s.writtenFirst[row]) s.writtenFirst[row] = uint8_t(col);
    if (col > s.writtenLast[row]) s.writtenLast[row] = uint8_t(col);
    return s.cells[row][col];
}

void write(Screen& s, int row, int col, const char* bytes, uint8_t attr) {
    for (int i = 0; bytes[i]; ++i) written(s, row - 1, col - 1 + i) = Cell{uint8_t(bytes[i]), attr};
}

constexpr uint8_t whiteOnBlue = 0x1F, whiteOnGreen = 0x2F, greyOnBlue = 0x17;

TEST(Render, OnlyWhatChangedIsSentAgain) {
    Drawing d("xterm-256color", Glyphs::utf8);
    Emulator e(25, 80, true);
    Screen s = cleared(whiteOnBlue);
    write(s, 3, 10, "Hello", whiteOnGreen);
    e.feed(d.frame(s));
    EXPECT_EQ(d.frame(s), "") << "nothing changed, cursor already home";
    written(s, 2, 11) = Cell{'L', whiteOnGreen};
    std::string change = d.frame(s);
    EXPECT_EQ(change, "\x1b[3;12HL\x1b[1;1H"); // to the cell, the cell, the cursor back
    e.feed(change);
    EXPECT_EQ(e.row(3, 10, 14), "HeLlo");
    // a run with a short unchanged gap is written through, not jumped over
    written(s, 2, 9) = Cell{'h', whiteOnGreen};
    written(s, 2, 13) = Cell{'O', whiteOnGreen};
    e.feed(d.frame(s));
    EXPECT_EQ(e.row(3, 10, 14), "heLlO");
    EXPECT_EQ(d.bytes.find("\x1b[3;14H"), std::string::npos) << d.bytes;
}

// A terminal whose contents are lost (a suspend, a new size) is drawn
// afresh: every cell written since the clear, in frames before as well,
// and none of the rows left as the clear made them.
TEST(Render, AfterTheTerminalIsForgottenAllThatWasWrittenSinceTheClearIsDrawn) {
    Drawing d("xterm-256color", Glyphs::utf8);
    Screen s = cleared(whiteOnBlue);
    write(s, 3, 10, "first", whiteOnGreen);
    d.frame(s);
    write(s, 3, 70, "second", whiteOnGreen);
    write(s, 25, 1, "last", whiteOnGreen);
    d.frame(s);
    rendererForget(&d.renderer, 25, 80);
    Emulator e(25, 80, true);
    e.feed(std::string(25 * 80 - 1, 'X')); // what the terminal shows meanwhile
    e.feed(d.frame(s));
    EXPECT_EQ(e.row(3, 10, 14), "first");
    EXPECT_EQ(e.row(3, 70, 75), "second");
    EXPECT_EQ(e.row(25, 1, 4), "last");
    EXPECT_EQ(e.row(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(e.row(3, 1, 9), std::string(9, ' '));
}

// From the last two rows the way out goes to column 1 of the row under the
// cursor too: from the last one that scrolls the picture up a row, as a
// line end does. A terminal whose cursor address is not the common one
// gets the line end from any row.
TEST(Render, TheWayOutScrollsFromTheLastRowOnly) {
    for (int cursorRow : {24, 25}) {
        Drawing d("xterm-256color", Glyphs::utf8);
        Emulator e(25, 80, true);
        Screen s = cleared(whiteOnBlue);
        write(s, 1, 1, "top", whiteOnGreen);
        s.curX = 7;
        s.curY = uint8_t(cursorRow);
        e.feed(d.frame(s));
        e.feed(d.leave());
        EXPECT_EQ(e.cursor().row + 1, cursorRow < 25 ? cursorRow + 1 : 25) << cursorRow;
        EXPECT_EQ(e.cursor().col + 1, 1) << cursorRow;
        EXPECT_EQ(e.row(1, 1, 3), cursorRow < 25 ? "top" : "   ") << cursorRow;
    }
    Drawing vt52("vt52", Glyphs::ascii);
    ASSERT_FALSE(vt52.renderer.ansiCup);
    Screen s = cleared(whiteOnBlue);
    s.curX = 7;
    s.curY = 18;
    vt52.frame(s);
    std::string out = vt52.leave();
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << out;
}

TEST(Render, WithoutBackColourEraseTheClearIsWrittenOutOverTheWindow) {
    // The terminal's own clear leaves its own colours there; keep only its
    // move home, and every cell of the window, the picture's and the rest
    // of a larger one, must still come out blue and blank.
    Drawing d("tmux-256color", Glyphs::utf8, 30, 100);
    ASSERT_FALSE(d.caps.backColorErase);
    std::string bytes = d.frame(cleared(whiteOnBlue));
    for (size_t at; (at = bytes.find(d.caps.clear)) != std::string::npos;)
        bytes.replace(at, strlen(d.caps.clear), "\x1b[H");
    Emulator e(30, 100, true);
    e.feed(std::string(30 * 100, 'X')); // what was there before
    e.feed(bytes);
    int wrong = 0;
    for (int r = 1; r <= 30; ++r)
        for (int c = 1; c <= 100; ++c) {
            VTermScreenCell cell = e.cell(r, c);
            bool blue = cell.chars[0] == ' ' && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
                        cell.bg.indexed.idx == 4;
            wrong += !blue;
        }
    EXPECT_EQ(wrong, 0);
    // where the clear does fill with the colour, it is not written out
    Drawing bce("xterm-256color", Glyphs::utf8, 30, 100);
    EXPECT_LT(bce.frame(cleared(whiteOnBlue)).size(), 40u);
}

// Wider than the clear paints, each row is addressed on its own: from row
// 100 on with three digits, and a row addressed wrong stays unpainted.
TEST(Render, WithoutBackColourEraseEachRowOfATallWideWindowIsPaintedWhereItIs) {
    constexpr int rows = 130, cols = 600, painted = 512;
    Drawing d("tmux-256color", Glyphs::utf8, rows, cols);
    ASSERT_FALSE(d.caps.backColorErase);
    std::string bytes = d.frame(cleared(whiteOnBlue));
    for (size_t at; (at = bytes.find(d.caps.clear)) != std::string::npos;)
        bytes.replace(at, strlen(d.caps.clear), "\x1b[H");
    Emulator e(rows, cols, true);
    e.feed(std::string(rows * cols, 'X'));
    e.feed(bytes);
    for (int r = 1; r <= rows; ++r) {
        int blue = 0, before = 0;
        for (int c = 1; c <= cols; ++c) {
            VTermScreenCell cell = e.cell(r, c);
            blue += cell.chars[0] == ' ' && VTERM_COLOR_IS_INDEXED(&cell.bg) &&
                    cell.bg.indexed.idx == 4;
            before += cell.chars[0] == 'X';
        }
        EXPECT_EQ(blue, painted) << "row " << r;
        EXPECT_EQ(before, cols - painted) << "row " << r;
    }
}

TEST(Render, AHugeWindowCostsNoMoreThanItsBound) {
    // 65535 x 65535 is what a window size can claim; a clear of it without
    // bce paints 256 x 512 cells at most, not gigabytes.
    Screen s = cleared(whiteOnBlue);
    write(s, 12, 30, "middle", whiteOnGreen);
    size_t picture = Drawing("screen", Glyphs::ascii).frame(s).size();
    size_t bounded = Drawing("screen", Glyphs::ascii, 1000, 1000).frame(s).size();
    EXPECT_EQ(Drawing("screen", Glyphs::ascii, 65535, 65535).frame(s).size(), bounded);
    EXPECT_GT(bounded, 256u * 512u);
    EXPECT_LT(bounded, 256u * 512u + 256u * 16u + picture);
    EXPECT_LT(picture, 2500u);
}

struct Corner {
    const char* term;
    bool lastCellWritten;
};

void PrintTo(const Corner& c, std::ostream* os) {
    *os << c.term;
}

class BottomRight : public ::testing::TestWithParam<Corner> {};

TEST_P(BottomRight, IsLeftAloneWhereWritingItWouldScroll) {
    Drawing d(GetParam().term, Glyphs::ascii);
    Screen s = cleared(whiteOnBlue);
    write(s, 25, 79, "YZ", whiteOnBlue);
    std::string bytes = d.frame(s);
    EXPECT_NE(bytes.find('Y'), std::string::npos);
    EXPECT_EQ(bytes.find('Z') != std::string::npos, GetParam().lastCellWritten);
}

INSTANTIATE_TEST_SUITE_P(Terminals, BottomRight,
                         ::testing::Values(Corner{"ansi", false}, // wraps at once (am, no xenl)
                                           Corner{"xterm", true}));

TEST(Render, FramesOutsideUtf8) {
    Screen s = cleared(whiteOnBlue);
    write(s, 1, 1, "\xC9\xCD\xBB\xDA\xC4\xBF", whiteOnBlue); // ╔═╗┌─┐
    write(s, 2, 1, "\xBA \xBA\xC3\xC4\xB4", whiteOnBlue);    // ║ ║├─┤
    write(s, 3, 1, "\xC8\xCD\xBC\xC0\xC4\xD9", whiteOnBlue); // ╚═╝└─┘
    {
        Drawing d("xterm-256color", Glyphs::lineDrawing);
        Emulator e(25, 80, false);
        e.feed(d.frame(s));
        // the VT100 set has single lines only
        EXPECT_EQ(e.row(1, 1, 6), "┌─┐┌─┐");
        EXPECT_EQ(e.row(2, 1, 6), "│ │├─┤");
        EXPECT_EQ(e.row(3, 1, 6), "└─┘└─┘");
        e.feed("q");
        EXPECT_EQ(e.row(1, 1, 1), "q") << "the ordinary set is back after the frame";
    }
    {
        Drawing d("xterm-256color", Glyphs::ascii);
        Emulator e(25, 80, false);
        e.feed(d.frame(s));
        EXPECT_EQ(e.row(1, 1, 6), "+=++-+");
        EXPECT_EQ(e.row(2, 1, 6), "| |+-+");
        EXPECT_EQ(e.row(3, 1, 6), "+=++-+");
    }
}

TEST(Render, WithEightColoursBrightIsBoldAndTheBrightCodeAndEndsWhereTheColourDoes) {
    Drawing d("xterm", Glyphs::ascii);
    Emulator e(25, 80, true);
    Screen s = cleared(whiteOnBlue);
    write(s, 1, 1, "ab", whiteOnBlue);
    write(s, 1, 3, "cd", greyOnBlue);
    write(s, 1, 5, "ef", whiteOnGreen);
    e.feed(d.frame(s));
    struct {
        int col, fg, bg;
        bool bold;
    } expected[] = {{1, 15, 4, true}, {3, 7, 4, false}, {5, 15, 2, true}};
    for (auto x : expected) {
        VTermScreenCell c = e.cell(1, x.col);
        EXPECT_EQ(c.fg.indexed.idx, x.fg) << x.col;
        EXPECT_EQ(c.bg.indexed.idx, x.bg) << x.col;
        EXPECT_EQ(bool(c.attrs.bold), x.bold) << x.col;
    }
}

TEST(Render, LeavingRestoresTheTerminalsOwnColoursOnTheNextLine) {
    Drawing d("xterm-256color", Glyphs::utf8);
    Emulator e(25, 80, true);
    Screen s = cleared(whiteOnBlue);
    s.curX = 7;
    s.curY = 18;
    e.feed(d.frame(s));
    e.feed(d.leave());
    VTermPos pos = e.cursor();
    EXPECT_EQ(pos.row, 18); // row 19, column 1
    EXPECT_EQ(pos.col, 0);
    VTermValue bg;
    vterm_state_get_penattr(vterm_obtain_state(e.vt), VTERM_ATTR_BACKGROUND, &bg);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&bg.color));
}

std::string utf8(uint32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800)
        return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// All 256 bytes, 32 to a row, with a row whose end is blanks and byte 0
// (trimmed as blanks) and one that ends in byte FF (a no-break space, kept):
// the plain text and the drawn frame show each as its own character.
TEST(Render, EveryByteAsTextAndAsAFrame) {
    Screen s = cleared(whiteOnBlue);
    for (int b = 0; b < 256; ++b) written(s, b / 32, b % 32) = Cell{uint8_t(b), whiteOnBlue};
    write(s, 10, 1, "ab", whiteOnBlue);
    written(s, 9, 5) = Cell{0, whiteOnGreen};
    write(s, 11, 1, "a\xFF", whiteOnBlue);

    std::string expected;
    for (int row = 0; row < screenRows; ++row) {
        int last = screenCols;
        while (last > 0 && (s.cells[row][last - 1].ch == ' ' || s.cells[row][last - 1].ch == 0))
            --last;
        for (int col = 0; col < last; ++col) expected += utf8(cp437ToUnicode(s.cells[row][col].ch));
        expected += "\n";
    }
    char text[renderTextRoom];
    EXPECT_EQ(std::string(text, renderText(s, text)), expected);
    EXPECT_EQ(expected.substr(expected.find("\nab"), 6), "\nab\na\xC2");

    Drawing d("xterm-256color", Glyphs::utf8);
    Emulator e(25, 80, true);
    e.feed(d.frame(s));
    for (int b = 1; b < 256; ++b) { // the blank is the clear's, never written
        if (b == ' ') continue;
        EXPECT_EQ(e.cell(b / 32 + 1, b % 32 + 1).chars[0], cp437ToUnicode(uint8_t(b))) << b;
    }
}

// A run of changed cells is measured several cells at a time: wherever
// in the row it starts, a change of colours, or an unchanged cell, at any
// place within it ends it there, and every cell shows in its own colours.
TEST(Render, ARunEndsWhereItsColoursChangeWhereverItStarts) {
    constexpr uint8_t redOnBlue = 0x14;
    for (int start = 1; start <= 4; ++start)
        for (int at = 1; at <= 11; ++at)
            for (bool unchangedThere : {false, true}) {
                Drawing d("xterm-256color", Glyphs::utf8);
                Emulator e(25, 80, true);
                Screen s = cleared(whiteOnBlue);
                if (unchangedThere) { // drawn already, so the run passes over it
                    written(s, 4, start - 1 + at) = Cell{'#', whiteOnBlue};
                    e.feed(d.frame(s));
                }
                write(s, 5, start, "abcdefghijkl", whiteOnGreen);
                for (int i = at + 1; i < 12; ++i) written(s, 4, start - 1 + i).attr = redOnBlue;
                if (unchangedThere) written(s, 4, start - 1 + at) = Cell{'#', whiteOnBlue};
                e.feed(d.frame(s));
                for (int i = 0; i < 12; ++i) {
                    const Cell want = s.cells[4][start - 1 + i];
                    VTermScreenCell c = e.cell(5, start + i);
                    const int fg = want.attr & 7, bg = want.attr >> 4;
                    EXPECT_EQ(c.chars[0], want.ch) << start << " " << at << " " << i;
                    EXPECT_EQ(c.fg.indexed.idx & 7, fg == 4 ? 1 : fg)
                        << start << " " << at << " " << i;
                    EXPECT_EQ(c.bg.indexed.idx, bg == 1 ? 4 : 2) << start << " " << at << " " << i;
                }
            }
}

// Without colours only the characters count: a change of colours alone
// sends nothing, and one changed character among unchanged ones is the
// only one sent.
TEST(Render, WithoutColoursOnlyChangedCharactersAreSent) {
    Drawing d("vt100", Glyphs::ascii);
    ASSERT_FALSE(d.renderer.colour);
    Screen s = cleared(whiteOnBlue);
    write(s, 4, 1, "abcdefghijklmnop", whiteOnBlue);
    d.frame(s);
    for (int col = 0; col < screenCols; ++col) written(s, 3, col).attr = whiteOnGreen;
    EXPECT_EQ(d.frame(s), "");
    written(s, 3, 6).ch = 'G';
    std::string change = d.frame(s);
    EXPECT_NE(change.find('G'), std::string::npos) << change;
    EXPECT_EQ(change.find_first_of("abcdefhijklmnop"), std::string::npos) << change;
}

} // namespace
