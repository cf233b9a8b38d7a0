// The DOS console back end: the cell model is copied to the PC's text
// memory, the cursor is set through the video BIOS, and keys come from the
// keyboard BIOS.
#include "console/platform.h"
#include "console/screen.h"
#include "dos/bios.h"
#include "dos/keys.h"
#include "dos/runtime.h"

namespace {

// Where the picture goes and how keys are read, found once at start.
struct {
    uint8_t mode;         // BIOS video mode: 7, 2 or 3
    uint8_t page;         // active display page
    uint16_t segment;     // text memory: B000h in mode 7, B800h otherwise
    uint16_t offset;      // start of the active page in that segment
    uint16_t columns;     // columns of the BIOS screen
    uint8_t rows;         // rows of the BIOS screen: 25, or 43 or 50 on an EGA or VGA
    uint8_t keyCalls;     // int 16h functions: 10h/11h enhanced, 00h/01h otherwise
    uint16_t clears;      // the picture's clears already carried out below its 25 rows
    bool snowy;           // an IBM CGA: text memory is written only in its retrace
    bool shownOnce;       // the picture has been there since the start
    uint16_t clearsShown; // the picture's clears already carried out there
} pc;

// BIOS data area, segment 40h.
constexpr uint16_t biosData = 0x40;
constexpr uint16_t biosColumns = 0x4A;    // word: columns on the screen
constexpr uint16_t biosPageOffset = 0x4E; // word: offset of the active page
constexpr uint16_t biosActivePage = 0x62; // byte: active page number
constexpr uint16_t biosLastRow = 0x84;    // byte: rows - 1, from the EGA's BIOS on
constexpr uint16_t biosKeyboard = 0x96;   // byte: bit 4 set for an enhanced keyboard

// int 10h AH=00h: sets a video mode.
void setMode(uint8_t mode) {
    dos::Regs r{mode, 0, 0, 0};
    dos::int10(r);
}

extern "C" char ignoreBreak[]; // start.S

// The BIOS's Ctrl-Break vector, 1Bh, as found: DOS does not restore it.
uint16_t breakVector[2]; // offset, segment

void restoreBreak() {
    dos::dos_setVector(0x1B, breakVector[1], breakVector[0]);
}

// int 10h AH=0Fh: AL the current video mode (bit 7 is only the "memory
// not cleared" flag of the last mode set), BH the active page.
uint8_t currentMode() {
    dos::Regs r{0x0F00, 0, 0, 0};
    dos::int10(r);
    return static_cast<uint8_t>(r.ax & 0x7F);
}

// int 10h AH=06h AL=00h: the whole screen blank in `attr`, as the retrace
// begins. IBM's BIOS turns a CGA's picture off while it does so: no snow.
// True when the retrace is still on once the BIOS is done (3DAh bit 3).
bool clearInRetrace(uint8_t attr) {
    dos::Regs r{0x0600, static_cast<uint16_t>(attr << 8), 0,
                static_cast<uint16_t>((screenRows - 1) << 8 | (pc.columns - 1))};
    dos::awaitRetrace();
    dos::int10(r);
    return dos::inb(0x3DA) & 0x08;
}

// The picture to a snowy CGA: its clear through the BIOS, then of each row
// the cells from the first to the last written since, in vertical
// retraces. From the start of one to the next picture are 38 of the card's
// 262 lines, 2.4 ms, in which a 4.77 MHz 8088 moves some 340 words to it:
// at most `perRetrace` words go in one, each call counted as `perCall`
// more. A BIOS done with its clear while the retrace (16 of those 38
// lines) is still on leaves at least the other 22 for writes.
void showBetweenFrames() {
    constexpr int perRetrace = 240, perCall = 16, afterRetrace = perRetrace * 22 / 38;
    int left = 0;
    if (!pc.shownOnce || pc.clearsShown != screen.clears) {
        if (clearInRetrace(screen.clearAttr)) left = afterRetrace;
        pc.shownOnce = true;
        pc.clearsShown = screen.clears;
    }
    // The rows follow each other in text memory as in the picture, 80
    // cells each: a row's cells and the next row's go as one run when the
    // cells between them, not written since they were shown, cost less to
    // copy again than a call.
    const Cell* cells = &screen.cells[0][0];
    for (int row = 0; row < screenRows;) {
        if (screen.writtenFirst[row] > screen.writtenLast[row]) {
            ++row;
            continue;
        }
        int first = row * screenCols + screen.writtenFirst[row];
        int last = row * screenCols + screen.writtenLast[row];
        for (++row; row < screenRows && screen.writtenFirst[row] <= screen.writtenLast[row] &&
                    row * screenCols + screen.writtenFirst[row] - last <= perCall;
             ++row)
            last = row * screenCols + screen.writtenLast[row];
        while (first <= last) {
            if (left < perCall + 1) {
                dos::awaitRetrace();
                left = perRetrace;
            }
            left -= perCall;
            int words = last - first + 1 < left ? last - first + 1 : left;
            left -= words;
            dos::copyWordsTo(pc.segment, static_cast<uint16_t>(pc.offset + first * 2),
                             cells + first, static_cast<uint16_t>(words));
            first += words;
        }
    }
    dos::interruptsOn();
    markShown();
}

} // namespace

bool snowyCga(); // detect_dos.cpp

void platformStart() {
    uint8_t mode = currentMode();
    if (mode > 3 && mode != 7) {
        setMode(3); // 80 x 25 colour text
        mode = 3;
    } else if (mode < 2) {
        // A 40-column mode would cut every line in half: its 80-column
        // counterpart, 0 to 2 and 1 to 3, is the same adapter and colours.
        mode = static_cast<uint8_t>(mode + 2);
        setMode(mode);
    }
    pc.mode = mode;
    pc.segment = mode == 7 ? 0xB000 : 0xB800;
    pc.offset = dos::peekWord(biosData, biosPageOffset);
    pc.page = dos::peekByte(biosData, biosActivePage);
    pc.columns = dos::peekWord(biosData, biosColumns);
    // Before the EGA the byte is not the BIOS's, and the screen has 25 rows.
    uint8_t lastRow = dos::peekByte(biosData, biosLastRow);
    pc.rows =
        lastRow >= screenRows && lastRow < 64 ? static_cast<uint8_t>(lastRow + 1) : screenRows;
    pc.keyCalls = dos::peekByte(biosData, biosKeyboard) & 0x10 ? 0x10 : 0x00;
    pc.clears = 0;
    // Only in the 80-column modes does a CGA show snow, and the program
    // uses no other; a monochrome mode is no CGA's.
    pc.snowy = mode != 7 && pc.columns == screenCols && snowyCga();
    pc.shownOnce = false;
    // Ctrl-Break is a key, not the end of the program (start.S). The
    // vectors are 4 bytes each from 0000:0000.
    breakVector[0] = dos::peekWord(0, 0x1B * 4);
    breakVector[1] = dos::peekWord(0, 0x1B * 4 + 2);
    dos::Regs r{0x251B, 0, 0, dos::near(ignoreBreak)}; // int 21h AH=25h: set int 1Bh
    dos::int21(r);
    atexit(restoreBreak);
    r = dos::Regs{0x2523, 0, 0, dos::near(ignoreBreak)}; // and int 23h
    dos::int21(r);
    // The closing notice is drawn after the last wait for a key.
    atexit(platformShow);
}

// Each row of cells to its row of text memory. On a screen of more than 25
// rows the rows below the picture are cleared as the picture is, with the
// attribute of its latest clear. Then the cursor, through int 10h AH=02h
// (BH page, DH row, DL column, from 0).
void platformShow() {
    uint16_t columns = pc.columns < screenCols ? pc.columns : screenCols;
    if (pc.snowy)
        showBetweenFrames();
    else
        for (int row = 0; row < screenRows; ++row)
            dos::copyWordsTo(pc.segment, static_cast<uint16_t>(pc.offset + row * pc.columns * 2),
                             screen.cells[row], columns);
    if (pc.rows > screenRows && pc.clears != screen.clears) {
        dos::fillWords(pc.segment, static_cast<uint16_t>(pc.offset + screenRows * pc.columns * 2),
                       static_cast<uint16_t>(screen.clearAttr << 8 | ' '),
                       static_cast<uint16_t>((pc.rows - screenRows) * pc.columns));
        pc.clears = screen.clears;
    }
    dos::Regs r{0x0200, static_cast<uint16_t>(pc.page << 8), 0,
                static_cast<uint16_t>((screen.curY - 1) << 8 | (screen.curX - 1))};
    dos::int10(r);
}

int platformReadKey() {
    return dos::keystroke(dos::readKeystroke(pc.keyCalls));
}

int platformKeyReady() {
    return dos::keystrokeWaiting(pc.keyCalls);
}

unsigned char platformTextMode() {
    return pc.mode;
}
