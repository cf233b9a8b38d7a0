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
    uint8_t mode;     // BIOS video mode: 7, or 0 to 3
    uint8_t page;     // active display page
    uint16_t segment; // text memory: B000h in mode 7, B800h otherwise
    uint16_t offset;  // start of the active page in that segment
    uint16_t columns; // columns of the BIOS screen, 80 or 40
    uint8_t keyCalls; // int 16h functions: 10h/11h enhanced, 00h/01h otherwise
} pc;

// BIOS data area, segment 40h.
constexpr uint16_t biosData = 0x40;
constexpr uint16_t biosColumns = 0x4A;    // word: columns on the screen
constexpr uint16_t biosPageOffset = 0x4E; // word: offset of the active page
constexpr uint16_t biosActivePage = 0x62; // byte: active page number
constexpr uint16_t biosKeyboard = 0x96;   // byte: bit 4 set for an enhanced keyboard

// int 10h AH=0Fh: AL the current video mode (bit 7 is only the "memory
// not cleared" flag of the last mode set), BH the active page.
uint8_t currentMode() {
    dos::Regs r{0x0F00, 0, 0, 0};
    dos::int10(r);
    return static_cast<uint8_t>(r.ax & 0x7F);
}

} // namespace

void platformStart() {
    uint8_t mode = currentMode();
    if (mode > 3 && mode != 7) {
        dos::Regs r{0x0003, 0, 0, 0}; // int 10h AH=00h: set mode 3, 80 x 25 colour text
        dos::int10(r);
        mode = 3;
    }
    pc.mode = mode;
    pc.segment = mode == 7 ? 0xB000 : 0xB800;
    pc.offset = dos::peekWord(biosData, biosPageOffset);
    pc.page = dos::peekByte(biosData, biosActivePage);
    pc.columns = dos::peekWord(biosData, biosColumns);
    pc.keyCalls = dos::peekByte(biosData, biosKeyboard) & 0x10 ? 0x10 : 0x00;
    // The closing notice is drawn after the last wait for a key.
    atexit(platformShow);
}

// Each row of cells to its row of text memory: a 40-column screen shows
// the left half of the picture. Then the cursor, through int 10h AH=02h
// (BH page, DH row, DL column, from 0).
void platformShow() {
    uint16_t columns = pc.columns < screenCols ? pc.columns : screenCols;
    for (int row = 0; row < screenRows; ++row)
        dos::copyWordsTo(pc.segment, static_cast<uint16_t>(pc.offset + row * pc.columns * 2),
                         screen.cells[row], columns);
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
