// How the DOS program tells the adapter from what the PC answers, kept
// apart from the asking so it can be tried against recorded answers.
//
// `Pc` answers these, each asked only when the earlier ones decided nothing:
//   void displayCombination(uint8_t& al, uint8_t& bl); // int 10h AX=1A00h
//   void egaInformation(uint8_t& bh, uint8_t& bl);     // int 10h AH=12h BL=10h
//   void controlProgram(uint16_t& cx, uint16_t& dx);   // int 10h AX=3000h CX=DX=0
//   uint8_t farByte(uint16_t segment, uint16_t offset);
//   uint8_t textMode();                                // int 10h AH=0Fh
//   uint8_t monoStatus();                              // in from port 3BAh
//   uint16_t timerCount();                             // PIT channel 0, latched
//   uint8_t crtcRead(uint8_t index);                   // 6845 at 3D4h/3D5h
//   void crtcWrite(uint8_t index, uint8_t value);
#pragma once
#include "report/detect.h"
#include <stdint.h>

namespace probe {

// The graphics library's codes and the mode it reports with each.
struct Adapter {
    int16_t driver, mode;
};
constexpr Adapter cga{cgaDriver, 4}, mcga{mcgaDriver, 5}, ega{egaDriver, 1}, ega64{ega64Driver, 0},
    egaMono{egaMonoDriver, 0}, hercMono{hercMonoDriver, 0}, vga{vgaDriver, 2},
    pc3270{pc3270Driver, 0}, none{noGraphicsAdapter, 0};

// A Hercules card's status port 3BAh shows vertical retrace in bit 7, which
// changes twice in each of its fifty frames a second; a plain monochrome
// adapter's stays put. Watched for 30 ms of the timer (PIT channel 0, which
// runs at 1,193,182 Hz on every PC), a frame and a half, so a whole frame,
// retrace and all, lies inside the watch on any CPU. The BIOS runs the
// channel in mode 3, where the count goes down by two at each clock and
// starts over every 27.5 ms; another program may have put it in mode 2,
// down by one and over every 55 ms. The watch adds up how far the count
// went down between reads, reads far less than 27.5 ms apart, until that
// is 30 ms at two a clock: 30 ms in mode 3, 60 ms in mode 2.
constexpr uint32_t pitHz = 1193182;
constexpr uint32_t retraceWatchCounts = 2 * (pitHz * 30 / 1000);

template <class Pc> bool retraceToggles(Pc& pc) {
    uint8_t first = pc.monoStatus() & 0x80;
    uint16_t last = pc.timerCount();
    for (uint32_t counted = 0; counted < retraceWatchCounts;) {
        if ((pc.monoStatus() & 0x80) != first) return true;
        uint16_t now = pc.timerCount();
        counted += static_cast<uint16_t>(last - now);
        last = now;
    }
    return false;
}

// A 6845 at 3D4h/3D5h keeps what is written to its cursor address low
// register (0Fh). The index write in between puts another byte on the bus,
// so an empty port cannot echo the test value back. The register is put
// back, so the cursor does not move.
template <class Pc> bool crtcAnswers(Pc& pc) {
    constexpr uint8_t cursorLow = 0x0F, test = 0x5A;
    uint8_t saved = pc.crtcRead(cursorLow);
    pc.crtcWrite(cursorLow, test);
    bool kept = pc.crtcRead(cursorLow) == test;
    pc.crtcWrite(cursorLow, saved);
    return kept;
}

// The installation check of the 3270 PC Control Program: int 10h AX=3000h
// returns in CX:DX its configuration table, or leaves 0:0 when it is not
// active. The table's byte 02h is the monitor type: 07h means a 3270
// Workstation Program on an ordinary PC, FFh that the control program is
// not loaded; any other is a 3270 PC's display.
template <class Pc> bool is3270Pc(Pc& pc) {
    uint16_t cx = 0, dx = 0;
    pc.controlProgram(cx, dx);
    if (cx == 0 && dx == 0) return false;
    uint8_t monitor = pc.farByte(cx, static_cast<uint16_t>(dx + 2));
    return monitor != 0x07 && monitor != 0xFF;
}

// The adapter, by the classic order of tests: the VGA BIOS, the EGA BIOS,
// the 3270 PC's control program, then the monochrome or colour hardware of
// the text mode in use.
template <class Pc> Adapter identify(Pc& pc) {
    // Read display combination code: AL = 1Ah when the BIOS has the call,
    // BL the active display: 07h VGA mono, 08h VGA colour, 0Ah to 0Ch MCGA.
    uint8_t al, bl;
    pc.displayCombination(al, bl);
    if (al == 0x1A) {
        if (bl == 0x07 || bl == 0x08) return vga;
        if (bl >= 0x0A && bl <= 0x0C) return mcga;
    }
    // Return EGA information: BL stays 10h without an EGA BIOS; otherwise
    // BH is 0 for a colour monitor and 1 for mono, BL the memory (0 = 64K).
    uint8_t bh;
    pc.egaInformation(bh, bl);
    if (bl != 0x10) {
        if (bh != 0) return egaMono;
        return bl == 0 ? ega64 : ega;
    }
    if (is3270Pc(pc)) return pc3270;
    if (pc.textMode() == 7) return retraceToggles(pc) ? hercMono : none;
    return crtcAnswers(pc) ? cga : none;
}

// Whether writes to text memory show as snow: only on IBM's own Color
// Graphics Adapter, not on the video built into the PCjr and the Tandy
// 1000, which the detection counts as CGAs too. The BIOS's model byte at
// F000:FFFEh is FDh on a PCjr; a Tandy 1000 has FFh there, as the PC
// does, and 21h at F000:C000h.
template <class Pc> bool snowyCga(Pc& pc) {
    if (identify(pc).driver != cgaDriver) return false;
    uint8_t model = pc.farByte(0xF000, 0xFFFE);
    if (model == 0xFD) return false;
    return !(model == 0xFF && pc.farByte(0xF000, 0xC000) == 0x21);
}

} // namespace probe
