// The DOS program's adapter detection against recorded BIOS and port
// answers of the PCs DOSBox cannot be: MCGA, EGA64, MDA and the rest, and
// the keyboard BIOS's codes as the program reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "dos/detect_probe.h"
#include "dos/keys.h"
#include "dos/lpt.h"

namespace {

// A PC as its BIOS and ports answered. `asked` logs the probes in order.
struct RecordedPc {
    uint8_t dccAl = 0x00, dccBl = 0x00;      // int 10h AX=1A00h: AL stays 00h without the call
    uint8_t egaBh = 0x00, egaBl = 0x10;      // int 10h AH=12h BL=10h: BL stays 10h without EGA
    uint16_t tableSeg = 0, tableOff = 0;     // int 10h AX=3000h: CX:DX stay 0:0 without the program
    uint8_t table[4]{};                      // the start of the 3270 configuration table there
    uint8_t romModel = 0xFF, romC000 = 0x00; // the BIOS's bytes at F000:FFFEh and F000:C000h
    uint8_t mode = 3;                        // int 10h AH=0Fh
    // Time goes by only as the ports are read, `usPerRead` a read: the
    // CPU's speed. 3BAh bit 7 is clear during the first `retraceUs` of each
    // frame of `frameUs` (0: it never changes), the first frame starting
    // `phaseUs` before the watch.
    double usPerRead = 50, nowUs = 0;
    double frameUs = 0, retraceUs = 1000, phaseUs = 0;
    int pitMode = 3;       // channel 0: 3 counts down by two, 2 by one
    double pitStartUs = 0; // where in its period the count was at time 0
    long statusReads = 0, timerReads = 0;
    enum { present, absent, busEcho } crtc = present;
    uint8_t crtcRegisters[18]{};
    uint8_t crtcIndex = 0, lastOnBus = 0;
    std::string asked;

    void displayCombination(uint8_t& al, uint8_t& bl) {
        asked += "dcc ";
        al = dccAl;
        bl = dccBl;
    }
    void egaInformation(uint8_t& bh, uint8_t& bl) {
        asked += "ega ";
        bh = egaBh;
        bl = egaBl;
    }
    void controlProgram(uint16_t& cx, uint16_t& dx) {
        asked += "3270 ";
        EXPECT_EQ(cx, 0);
        EXPECT_EQ(dx, 0);
        cx = tableSeg;
        dx = tableOff;
    }
    uint8_t farByte(uint16_t seg, uint16_t off) {
        if (seg == 0xF000 && (off == 0xFFFE || off == 0xC000)) {
            asked += off == 0xFFFE ? "model " : "C000h ";
            return off == 0xFFFE ? romModel : romC000;
        }
        EXPECT_TRUE(seg == tableSeg && off >= tableOff &&
                    static_cast<unsigned>(off - tableOff) < 4u)
            << std::hex << seg << ":" << off << " is not in the table at " << tableSeg << ":"
            << tableOff;
        return table[(off - tableOff) & 3];
    }
    uint8_t textMode() {
        asked += "mode ";
        return mode;
    }
    uint8_t monoStatus() {
        if (statusReads++ == 0) asked += "3BAh ";
        nowUs += usPerRead;
        return frameUs > 0 && std::fmod(nowUs + phaseUs, frameUs) < retraceUs ? 0x00 : 0x80;
    }
    uint16_t timerCount() {
        ++timerReads;
        nowUs += usPerRead;
        auto clocks = static_cast<long long>((nowUs + pitStartUs) * 1.193182);
        long long count = pitMode == 3 ? 65536 - 2 * (clocks % 32768) : 65536 - clocks % 65536;
        return static_cast<uint16_t>(count);
    }
    uint8_t crtcRead(uint8_t index) {
        if (asked.find("3D4h") == std::string::npos) asked += "3D4h ";
        crtcIndex = lastOnBus = index;
        switch (crtc) {
        case present:
            return crtcRegisters[crtcIndex];
        case absent:
            return 0xFF;
        case busEcho:
            return lastOnBus;
        }
        return 0xFF;
    }
    void crtcWrite(uint8_t index, uint8_t value) {
        crtcIndex = index;
        lastOnBus = value;
        if (crtc == present) crtcRegisters[crtcIndex] = value;
    }
};

RecordedPc vgaBios(uint8_t active) {
    RecordedPc pc;
    pc.dccAl = 0x1A;
    pc.dccBl = active;
    return pc;
}
RecordedPc egaBios(uint8_t bh, uint8_t memory) {
    RecordedPc pc;
    pc.egaBh = bh;
    pc.egaBl = memory;
    return pc;
}
RecordedPc inTextMode(uint8_t mode) {
    RecordedPc pc;
    pc.mode = mode;
    return pc;
}
RecordedPc hercules() {
    RecordedPc pc = inTextMode(7);
    pc.frameUs = 20000; // 50 Hz
    return pc;
}
// The 3270 PC control program's table at B234:5678, with this monitor
// type, on a PC that otherwise looks like a CGA.
RecordedPc controlProgram(uint8_t monitor) {
    RecordedPc pc;
    pc.tableSeg = 0xB234;
    pc.tableOff = 0x5678;
    pc.table[0] = pc.table[1] = pc.table[3] = 0x55;
    pc.table[2] = monitor;
    return pc;
}
RecordedPc withoutCrtc(RecordedPc pc) {
    pc.crtc = RecordedPc::absent;
    return pc;
}

struct Case {
    const char* name;
    RecordedPc pc;
    int16_t driver, mode;
    const char* asked;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class Identify : public ::testing::TestWithParam<Case> {};

TEST_P(Identify, GivesTheLibraryCodesAskingOnlyWhatItNeeds) {
    Case c = GetParam();
    probe::Adapter found = probe::identify(c.pc);
    EXPECT_EQ(found.driver, c.driver);
    EXPECT_EQ(found.mode, c.mode);
    EXPECT_EQ(c.pc.asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    RecordedPcs, Identify,
    ::testing::Values(
        Case{"VgaColour", vgaBios(0x08), 9, 2, "dcc "},
        Case{"VgaMono", vgaBios(0x07), 9, 2, "dcc "},
        Case{"McgaDigitalColour", vgaBios(0x0A), 2, 5, "dcc "},
        Case{"McgaMono", vgaBios(0x0B), 2, 5, "dcc "},
        Case{"McgaColour", vgaBios(0x0C), 2, 5, "dcc "},
        // A display combination BIOS whose active display is no VGA or
        // MCGA: the EGA BIOS is asked next, then the text mode.
        Case{"CombinationCallWithEgaActive",
             [] {
                 RecordedPc pc = egaBios(0x00, 0x03);
                 pc.dccAl = 0x1A;
                 pc.dccBl = 0x04;
                 return pc;
             }(),
             3, 1, "dcc ega "},
        Case{"CombinationCallWithCgaActive",
             [] {
                 RecordedPc pc;
                 pc.dccAl = 0x1A;
                 pc.dccBl = 0x02;
                 return pc;
             }(),
             1, 4, "dcc ega 3270 mode 3D4h "},
        Case{"Ega64kColour", egaBios(0x00, 0x00), 4, 0, "dcc ega "},
        Case{"Ega128kColour", egaBios(0x00, 0x01), 3, 1, "dcc ega "},
        Case{"Ega256kColour", egaBios(0x00, 0x03), 3, 1, "dcc ega "},
        Case{"EgaMono256k", egaBios(0x01, 0x03), 5, 0, "dcc ega "},
        Case{"EgaMono64k", egaBios(0x01, 0x00), 5, 0, "dcc ega "},
        Case{"HerculesMono", hercules(), 7, 0, "dcc ega 3270 mode 3BAh "},
        Case{"PlainMonochromeAdapter", inTextMode(7), -2, 0, "dcc ega 3270 mode 3BAh "},
        Case{"Cga80Columns", inTextMode(3), 1, 4, "dcc ega 3270 mode 3D4h "},
        Case{"Cga40Columns", inTextMode(1), 1, 4, "dcc ega 3270 mode 3D4h "},
        Case{"ThreeTwoSeventyPc", controlProgram(0x02), 10, 0, "dcc ega 3270 "},
        Case{"WorkstationProgramOnAPc", controlProgram(0x07), 1, 4, "dcc ega 3270 mode 3D4h "},
        Case{"ControlProgramNotLoaded", controlProgram(0xFF), 1, 4, "dcc ega 3270 mode 3D4h "},
        // The 3270 check comes after the VGA and EGA BIOS calls.
        Case{"VgaWithAControlProgramTable",
             [] {
                 RecordedPc pc = controlProgram(0x02);
                 pc.dccAl = 0x1A;
                 pc.dccBl = 0x08;
                 return pc;
             }(),
             9, 2, "dcc "},
        Case{"ColourModeWithoutA6845", withoutCrtc(inTextMode(3)), -2, 0,
             "dcc ega 3270 mode 3D4h "}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The Hercules test watches the timer for 30 ms in the BIOS's mode 3 of
// the timer (60 ms in mode 2): a Hercules card's retrace is seen at any
// point of its frame, and a plain MDA is given up on in that time, at the
// speed of an XT (a status and a timer read every 100 us), of a fast PC
// (1 us), and of reads 10 ms apart; at any point of the timer's period.
struct RetraceCase {
    const char* name;
    double usPerRead;
    int pitMode;
};

std::ostream& operator<<(std::ostream& out, const RetraceCase& c) {
    return out << c.name;
}

class Retrace : public ::testing::TestWithParam<RetraceCase> {};

TEST_P(Retrace, HerculesSeenAtAnyPointOfItsFrame) {
    RetraceCase c = GetParam();
    for (double phase = 0; phase < 20000; phase += 1250) {
        for (double pitStart : {0.0, 13000.0, 27400.0, 54900.0}) {
            RecordedPc pc = hercules();
            pc.usPerRead = c.usPerRead;
            pc.pitMode = c.pitMode;
            pc.phaseUs = phase;
            pc.pitStartUs = pitStart;
            // Reads 10 ms apart can step over a 1 ms retrace, not over a
            // longer one.
            if (c.usPerRead > 1000) pc.retraceUs = 2 * c.usPerRead;
            EXPECT_TRUE(probe::retraceToggles(pc)) << "frame at " << phase << " us";
            EXPECT_LE(pc.nowUs, 20000 + pc.retraceUs + 4 * c.usPerRead);
        }
    }
}

TEST_P(Retrace, PlainMdaGivenUpOnInTime) {
    RetraceCase c = GetParam();
    double watchUs = c.pitMode == 3 ? 30000 : 60000;
    for (double pitStart : {0.0, 13000.0, 27400.0, 54900.0}) {
        RecordedPc pc = inTextMode(7);
        pc.usPerRead = c.usPerRead;
        pc.pitMode = c.pitMode;
        pc.pitStartUs = pitStart;
        EXPECT_FALSE(probe::retraceToggles(pc));
        // From the first timer read to the last.
        double watched = pc.nowUs - 2 * c.usPerRead;
        EXPECT_GE(watched, watchUs - 2) << "timer from " << pitStart << " us";
        EXPECT_LE(watched, watchUs + 2 * c.usPerRead + 2) << "timer from " << pitStart << " us";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timer, Retrace,
    ::testing::Values(RetraceCase{"Xt", 50, 3}, RetraceCase{"XtTimerInMode2", 50, 2},
                      RetraceCase{"FastPc", 0.5, 3}, RetraceCase{"FastPcTimerInMode2", 0.5, 2},
                      RetraceCase{"ReadsTenMsApart", 5000, 3},
                      RetraceCase{"ReadsTenMsApartTimerInMode2", 5000, 2}),
    [](const ::testing::TestParamInfo<RetraceCase>& info) { return std::string(info.param.name); });

// Every monitor type in the control program's table but the two that mean
// "no 3270 PC" is one.
TEST(ControlProgram, EveryOtherMonitorTypeIsA3270Pc) {
    for (int monitor = 0; monitor <= 0xFF; ++monitor) {
        RecordedPc pc = inTextMode(7); // a 3270 PC may start in mode 7
        RecordedPc table = controlProgram(static_cast<uint8_t>(monitor));
        pc.tableSeg = table.tableSeg;
        pc.tableOff = table.tableOff;
        std::copy(std::begin(table.table), std::end(table.table), pc.table);
        bool is3270 = monitor != 0x07 && monitor != 0xFF;
        probe::Adapter found = probe::identify(pc);
        EXPECT_EQ(found.driver, is3270 ? 10 : -2) << std::hex << monitor;
        EXPECT_EQ(found.mode, 0);
    }
}

// A table at offset 0 of its segment is a table all the same; only 0:0
// means none.
TEST(ControlProgram, OnlyZeroZeroMeansNoTable) {
    RecordedPc atOffsetZero = controlProgram(0x01);
    atOffsetZero.tableOff = 0;
    EXPECT_EQ(probe::identify(atOffsetZero).driver, 10);
    RecordedPc inSegmentZero = controlProgram(0x01);
    inSegmentZero.tableSeg = 0;
    EXPECT_EQ(probe::identify(inSegmentZero).driver, 10);
}

TEST(Crtc, AnswersAndTheCursorRegisterIsPutBack) {
    RecordedPc pc;
    pc.crtcRegisters[0x0F] = 0x37;
    EXPECT_TRUE(probe::crtcAnswers(pc));
    EXPECT_EQ(pc.crtcRegisters[0x0F], 0x37);
}

TEST(Crtc, AnEmptyPortOrOneThatEchoesTheBusIsNoAdapter) {
    RecordedPc empty;
    empty.crtc = RecordedPc::absent;
    EXPECT_FALSE(probe::crtcAnswers(empty));
    RecordedPc echo;
    echo.crtc = RecordedPc::busEcho;
    EXPECT_FALSE(probe::crtcAnswers(echo));
}

TEST(Keystroke, BiosCodesBecomeTheProgramsCodes) {
    struct {
        uint16_t ax, code;
    } cases[] = {
        {0x1C0D, 0x1C0D}, // Enter
        {0x011B, 0x011B}, // Escape
        {0x3B00, 0x3B00}, // F1: extended, AL = 0
        {0x48E0, 0x4800}, // grey cursor up on an enhanced keyboard
        {0xE00D, 0xE00D}, // keypad Enter as AH=10h gives it: ASCII 13
        {0x00E0, 0x00E0}, // character 224 typed with Alt and the keypad
        {0x0000, 0x0000}, // Ctrl+Break
    };
    for (const auto& c : cases) EXPECT_EQ(dos::keystroke(c.ax), c.code) << std::hex << c.ax;
}

// LPT1's BIOS status as printers give it: only a printer on line, with
// paper and no error, takes the form.
TEST(PrinterStatus, OnlyASelectedPrinterWithoutErrorsTakesData) {
    struct {
        uint8_t status;
        bool ready;
        const char* what;
    } cases[] = {
        {0x90, true, "on line, not busy"},
        {0x10, true, "on line and busy"},
        {0xD0, true, "on line, acknowledging"},
        {0x00, false, "not selected (off line)"},
        {0x80, false, "not busy but not selected"},
        {0x30, false, "out of paper"},
        {0xB0, false, "out of paper, not busy"},
        {0x18, false, "I/O error"},
        {0x11, false, "time-out"},
        {0xC8, false, "switched off: error, acknowledge, not busy"},
        {0xFF, false, "every bit set: nothing on the port"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos::printerCanTakeData(c.status), c.ready)
            << c.what << ", " << std::hex << int(c.status);
}

// Snow is IBM's CGA's alone: not the PCjr's (model byte FDh) nor the Tandy
// 1000's (the PC's model byte FFh, and 21h at F000:C000h), which the
// detection counts as CGAs, nor any other adapter's.
TEST(SnowyCga, OnlyIbmsColourCard) {
    auto rom = [](RecordedPc pc, uint8_t model, uint8_t c000) {
        pc.romModel = model;
        pc.romC000 = c000;
        return pc;
    };
    struct {
        const char* what;
        RecordedPc pc;
        bool snowy;
    } cases[] = {
        {"IBM PC with a CGA", rom(inTextMode(3), 0xFF, 0x00), true},
        {"IBM XT with a CGA", rom(inTextMode(3), 0xFE, 0x21), true},
        {"PCjr", rom(inTextMode(3), 0xFD, 0x00), false},
        {"Tandy 1000", rom(inTextMode(3), 0xFF, 0x21), false},
        {"EGA", rom(egaBios(0, 3), 0xFF, 0x00), false},
        {"no 6845 at 3D4h", rom(withoutCrtc(inTextMode(3)), 0xFF, 0x00), false},
        {"3270 PC", rom(controlProgram(0x02), 0xFF, 0x00), false},
    };
    for (auto& c : cases) EXPECT_EQ(probe::snowyCga(c.pc), c.snowy) << c.what;
}

} // namespace
