// The text-console operations every screen is drawn through, with the PC's
// conventions: 1-based positions, PC attribute bytes, DOS key codes.
#pragma once

// What gettextinfo reports. Every field is one unsigned byte, in this order.
struct text_info {
    unsigned char winleft, wintop, winright, winbottom;
    unsigned char attribute, normattr;
    unsigned char currmode; // BIOS video mode: 7 monochrome, 0 to 3 colour/bw
    unsigned char screenheight, screenwidth;
    unsigned char curx, cury;
};

// PC colour numbers the program uses.
enum {
    BLUE = 1,
    GREEN = 2,
    CYAN = 3,
    RED = 4,
    WHITE = 15,
};

void textcolor(int color);      // foreground of what is written next
void textbackground(int color); // background of what is written and cleared next
void clrscr();                  // blanks in the current colours, cursor to (1, 1)
void gotoxy(int x, int y);      // outside the 80 x 25 screen: nothing changes
int cprintf(const char* format, const char* text); // only "%s" and plain text
int getch();                    // one code; an extended key is 0, then its scan code
int kbhit();                    // nonzero while a code is waiting; consumes nothing
void gettextinfo(text_info* r); // the text mode and window in force

// One whole keystroke: its first code, with the scan code of an extended
// key read as well, so no second code is left behind for the next wait.
int getkey();
