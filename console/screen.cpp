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

// The picture starts as DOS leaves a fresh screen: blanks in light grey
// on black, the cursor home.
void start() {
    if (started) return;
    started = true;
    for (auto& row : screen.cells)
        for (auto& cell : row) cell = Cell{' ', 0x07};
    screen.curX = 1;
    screen.curY = 1;
    screen.attribute = 0x07;
    screen.clears = 0;
    screen.clearAttr = 0x07;
    pendingScan = -1;
    platformStart();
}

void put(uint8_t ch) {
    // The program never writes past column 80; a cell beyond the screen
    // is dropped rather than wrapped.
    if (screen.curX >= 1 && screen.curX <= screenCols && screen.curY >= 1 &&
        screen.curY <= screenRows)
        screen.cells[screen.curY - 1][screen.curX - 1] = Cell{ch, screen.attribute};
    if (screen.curX <= screenCols) ++screen.curX;
}

} // namespace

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
    for (auto& row : screen.cells)
        for (auto& cell : row) cell = Cell{' ', screen.attribute};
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

int cprintf(const char* format, const char* text) {
    start();
    int written = 0;
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            for (const char* t = text; *t; ++t, ++written) put(static_cast<uint8_t>(*t));
            ++f;
        } else {
            if (f[0] == '%' && f[1] == '%') ++f;
            put(static_cast<uint8_t>(*f));
            ++written;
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
