// Detection on DOS: the PC's own video BIOS and adapter ports, asked the
// way the graphics library does it.
#include "dos/bios.h"
#include "dos/detect_probe.h"
#include "report/detect.h"

namespace {

struct Pc {
    void displayCombination(uint8_t& al, uint8_t& bl) {
        dos::Regs r{0x1A00, 0, 0, 0}; // int 10h AX=1A00h: read display combination code
        dos::int10(r);
        al = static_cast<uint8_t>(r.ax);
        bl = static_cast<uint8_t>(r.bx);
    }
    void egaInformation(uint8_t& bh, uint8_t& bl) {
        dos::Regs r{0x1200, 0x0010, 0, 0}; // int 10h AH=12h BL=10h: return EGA information
        dos::int10(r);
        bh = static_cast<uint8_t>(r.bx >> 8);
        bl = static_cast<uint8_t>(r.bx);
    }
    void controlProgram(uint16_t& cx, uint16_t& dx) {
        dos::Regs r{0x3000, 0, 0, 0}; // int 10h AX=3000h: 3270 PC installation check
        dos::int10(r);
        cx = r.cx;
        dx = r.dx;
    }
    uint8_t farByte(uint16_t segment, uint16_t offset) { return dos::peekByte(segment, offset); }
    uint8_t textMode() {
        dos::Regs r{0x0F00, 0, 0, 0}; // int 10h AH=0Fh: current video mode in AL
        dos::int10(r);
        return static_cast<uint8_t>(r.ax & 0x7F);
    }
    uint8_t monoStatus() { return dos::inb(0x3BA); } // MDA/Hercules status port
    // PIT channel 0: latch its count (control word 00h), then low and high
    // byte.
    uint16_t timerCount() {
        dos::outb(0x43, 0x00);
        uint8_t low = dos::inb(0x40);
        return static_cast<uint16_t>(dos::inb(0x40) << 8 | low);
    }
    uint8_t crtcRead(uint8_t index) {
        dos::outb(0x3D4, index); // colour 6845: index port, then data port
        return dos::inb(0x3D5);
    }
    void crtcWrite(uint8_t index, uint8_t value) {
        dos::outb(0x3D4, index);
        dos::outb(0x3D5, value);
    }
};

} // namespace

bool snowyCga() {
    Pc pc;
    return probe::snowyCga(pc);
}

void detectgraph(int16_t* graphdriver, int16_t* graphmode) {
    Pc pc;
    probe::Adapter found = probe::identify(pc);
    *graphdriver = found.driver;
    *graphmode = found.mode;
}
