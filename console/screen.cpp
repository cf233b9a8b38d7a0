// The console operations over the cell model. Nothing here knows where the
// picture ends up; the back end shows it whenever the program waits for,
// or looks for, a key.
#include "console/screen.h"
#include "console/console.h"
#include "console/platform.h"

Screen screen;

namespace {

bool started;    // platformStart has run
int pendingScan; // second code of an extended key, or -1

// Blanks in `attr` everywhere: the first row cell by cell, the others
// copied from the rows above, twice as many at each step. On a 16-bit PC
// the copies are block moves, several times quicker than a loop.
void blank(uint8_t attr) {
    markShown();
    Cell* first = screen.cells[0];
    for (int c = 0; c < screenCols; ++c) {
        first[c].ch = ' ';
        first[c].attr = attr;
    }
    for (int done = 1; done < screenRows;) {
        int rows = done < screenRows - done ? done : screenRows - done;
        __builtin_memcpy(screen.cells[done], first, sizeof screen.cells[0] * rows);
        done += rows;
    }
}

// The picture starts as DOS leaves a fresh screen: blanks in light grey
// on black, the cursor home. Every field of `screen` is set here before
// anything reads it: the DOS program does not clear it at its start.
void start() {
    if (started) return;
    started = true;
    blank(0x07);
    screen.curX = 1;
    screen.curY = 1;
    screen.attribute = 0x07;
    screen.clears = 0;
    screen.clearAttr = 0x07;
    pendingScan = -1;
    platformStart();
}

// Writes n bytes from the cursor on in the current attribute. The program
// never writes past column 80; cells beyond the screen are dropped rather
// than wrapped, the cursor stopping just past the last column.
void put(const char* bytes, int n) {
    int x = screen.curX;
    if (screen.curY >= 1 && screen.curY <= screenRows && x >= 1 && x <= screenCols) {
        int fits = screenCols - x + 1 < n ? screenCols - x + 1 : n;
        int row = screen.curY - 1;
        Cell* cell = &screen.cells[row][x - 1];
        if (fits > 0) {
            if (x - 1 < screen.writtenFirst[row])
                screen.writtenFirst[row] = static_cast<uint8_t>(x - 1);
            if (x - 2 + fits > screen.writtenLast[row])
                screen.writtenLast[row] = static_cast<uint8_t>(x - 2 + fits);
        }
        // Each cell is stored as one word, its attribute byte above; the
        // attribute is kept apart from `screen`, which the text's bytes
        // might alias, so the loop does not read it again at every cell.
        uint16_t attr = static_cast<uint16_t>(screen.attribute << 8);
        auto store = [attr](Cell* to, char byte) {
            uint16_t word = static_cast<uint16_t>(attr | static_cast<uint8_t>(byte));
            Cell value;
            __builtin_memcpy(&value, &word, sizeof value);
            *to = value;
        };
        // Four cells a round: a quarter of the loop's own work on a 16-bit
        // PC.
        const char* end = bytes + fits;
        for (; end - bytes >= 4; bytes += 4, cell += 4) {
            store(cell, bytes[0]);
            store(cell + 1, bytes[1]);
            store(cell + 2, bytes[2]);
            store(cell + 3, bytes[3]);
        }
        for (; bytes != end; ++bytes, ++cell) store(cell, *bytes);
    }
    if (x <= screenCols)
        screen.curX = static_cast<uint8_t>(x + n > screenCols + 1 ? screenCols + 1 : x + n);
}

} // namespace

void markShown() {
    for (int row = 0; row < screenRows; ++row) {
        screen.writtenFirst[row] = screenCols;
        screen.writtenLast[row] = 0;
    }
}

void resetScreen() {
    started = false;
    start();
}

void textcolor(int color) {
    start();
    screen.attribute = static_cast<uint8_t>((screen.attribute & 0xF0) | (color & 0x0F));
}

void textbackground(int color) {
    start();
    screen.attribute = static_cast<uint8_t>((screen.attribute & 0x8F) | ((color & 0x07) << 4));
}

void clrscr() {
    start();
    blank(screen.attribute);
    screen.curX = 1;
    screen.curY = 1;
    ++screen.clears;
    screen.clearAttr = screen.attribute;
}

void gotoxy(int x, int y) {
    start();
    if (x < 1 || x > screenCols || y < 1 || y > screenRows) return;
    screen.curX = static_cast<uint8_t>(x);
    screen.curY = static_cast<uint8_t>(y);
}

void writeText(const char* text, int n) {
    start();
    put(text, n);
}

int cprintf(const char* format, const char* text) {
    start();
    int written = 0;
    // The format's literal runs and the text each go to the screen whole.
    for (const char* f = format; *f;) {
        const char* run = f;
        while (*f && *f != '%') ++f;
        if (f > run) {
            put(run, static_cast<int>(f - run));
            written += static_cast<int>(f - run);
        }
        if (!*f) break;
        if (f[1] == 's') {
            int n = 0;
            while (text[n]) ++n;
            put(text, n);
            written += n;
            f += 2;
        } else {
            // "%%" is one percent sign; a lone '%' stands for itself.
            put(f, 1);
            ++written;
            f += f[1] == '%' ? 2 : 1;
        }
    }
    return written;
}

int getch() {
    start();
    platformShow();
    if (pendingScan >= 0) {
        int scan = pendingScan;
        pendingScan = -1;
        return scan;
    }
    int key = platformReadKey();
    if ((key & 0xFF) == 0) {
        pendingScan = (key >> 8) & 0xFF;
        return 0;
    }
    return key & 0xFF;
}

int kbhit() {
    start();
    platformShow();
    return pendingScan >= 0 || platformKeyReady();
}

int getkey() {
    int code = getch();
    if (code == 0) getch();
    return code;
}

void gettextinfo(text_info* r) {
    start();
    r->winleft = 1;
    r->wintop = 1;
    r->winright = screenCols;
    r->winbottom = screenRows;
    r->attribute = screen.attribute;
    r->normattr = 0x07;
    r->currmode = platformTextMode();
    r->screenheight = screenRows;
    r->screenwidth = screenCols;
    r->curx = screen.curX;
    r->cury = screen.curY;
}
