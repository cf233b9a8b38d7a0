// Drawing the cell model on a terminal: only the cells that changed since
// the last frame, gathered into one buffer; and a screen as plain text.
#pragma once
#include "console/screen.h"
#include "linux/terminal/caps.h"
#include "linux/terminal/glyphs.h"

// How code page 437 reaches the terminal.
enum class Glyphs {
    utf8,        // Unicode, in a UTF-8 locale
    lineDrawing, // the terminal's line-drawing set for frames, ASCII for the rest
    ascii,       // frames as + - | =
};

// Bytes on their way to the terminal, handed on when the buffer fills and
// at the end of every frame: one write per frame.
// The counts ahead of the buffer, so that they share a page with the bytes
// a frame fills: a frame touches one page of it, not two.
struct Output {
    int length;
    void (*sink)(const char* bytes, int n, void* context);
    void* context;
    char data[16384];
};
void outputFlush(Output* out);

struct Renderer {
    const TermCaps* caps;
    Glyphs glyphs;
    bool colour;             // colours are drawn (a monochrome terminal gets none)
    bool brightByBold;       // fewer than 16 colours: foregrounds 8-15 also bold
    const GlyphBytes* glyph; // what shows each code page 437 byte here: the UTF-8
                             // table itself, or ownGlyph
    uint8_t inLineSet[256];  // 1: that glyph is in the line-drawing set
    bool asciiAsIs;          // printable ASCII shows as its own bytes
    int rows, cols;          // the terminal's size
    bool ansiCup;            // cup is ECMA-48's "\E[%i%p1%d;%p2%dH", as most have
    bool fresh;              // nothing is known of the terminal: clear it first
    uint16_t clears;         // screen.clears when the last frame was drawn
    int penFg, penBg;        // colours in force, -1 unknown or the terminal's own
    int penBold;             // bold in force: 0, 1, -1 unknown
    int penAttr;             // the PC attribute all that stands for, -1 none
    int lineMode;            // line-drawing set in force: 0, 1, -1 unknown
    int row, col;            // the terminal's cursor, from 0; -1 unknown
    char colours[24]
                [capsColourRoom]; // colour strings (16 foregrounds, 8 backgrounds), "" until used
    int tooSmallAttr;             // the window-too-small note is shown in this attribute, or -1
    // Last, as rendererInit leaves them to be set when they are first used.
    GlyphBytes ownGlyph[256];           // the glyphs where they are not the UTF-8 table's
    Cell front[screenRows][screenCols]; // what the terminal shows, from the first frame's clear
};

// The terminal offers its line-drawing set (smacs, rmacs and acsc's frames).
bool rendererHasLineDrawing(const TermCaps* caps);

void rendererInit(Renderer* r, const TermCaps* caps, Glyphs glyphs, bool colour, int rows,
                  int cols);
// The terminal's size changed or its contents are lost (after a suspend):
// the next frame clears it and draws every cell.
void rendererForget(Renderer* r, int rows, int cols);

// Makes the terminal show `s` (clipped to its size), cursor where the
// model's is. The bytes wait in `out` for outputFlush. Only each row's
// written range (writtenFirst to writtenLast) is looked at: the rest of
// the row is the latest clear's blanks, as the console leaves it where
// nothing but a clear marks rows shown (markShown is the DOS screen's).
void renderFrame(Renderer* r, const Screen& s, Output* out);

// The smallest window the screens fit: they use rows 1 to 23 and
// columns 1 to 79, and the window-too-small note says so.
constexpr int renderMinRows = 23, renderMinCols = 79;
// The window is smaller than that: renderTooSmall, not renderFrame.
bool rendererTooSmall(const Renderer* r);

// In place of a picture that would be clipped: the window blank in the
// screen's colours, saying how large it must be, centred within whatever
// size it has, with the cursor on a blank cell. The next renderFrame
// draws the whole screen afresh. The bytes wait in `out` for outputFlush.
void renderTooSmall(Renderer* r, const Screen& s, Output* out);

// The same word as plain text for a window of rows x cols (at most
// renderTooSmallTextRows x renderTooSmallTextCols of it), filling it: one
// line for each of its rows, the line end between them rather than after
// the last, the note centred. `out` needs room for renderTooSmallTextRoom
// bytes.
constexpr int renderTooSmallTextRows = screenRows, renderTooSmallTextCols = screenCols;
constexpr int renderTooSmallTextRoom = renderTooSmallTextRows * (renderTooSmallTextCols + 16);
int renderTooSmallText(int rows, int cols, bool unicode, char* out);

// Leaves the terminal as the shell expects it: its own colours, the
// ordinary character set, the cursor at column 1 of the next row. The
// bytes wait in `out` for outputFlush.
void renderLeave(Renderer* r, Output* out);

// The screen as 25 lines of UTF-8 text, each without its trailing blanks
// and ended by "\n". `out` needs room for renderTextRoom bytes.
constexpr int renderTextRoom = screenRows * (screenCols * 3 + 1);
int renderText(const Screen& s, char* out);
