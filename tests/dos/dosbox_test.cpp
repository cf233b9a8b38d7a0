// ADAPTIX.COM in DOSBox 0.74, on every PC it emulates. Each test starts one
// headless DOSBox that runs the program with keys put into the BIOS buffer,
// copies the screen at every key read (WATCH.COM) and after the program
// ended (SNAP.COM). The screens must be the ones the program's core draws
// for the adapter that PC has, cell for cell. DOSBox-X (dosbox_x_test.cpp)
// covers the PCs and printers this one lacks; this one's BIOS, video cards
// and SVGA chips are a second opinion on the same program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/session.h"

namespace {

// One DOSBox 0.74 session.
class DosBox : public DosPc {
  public:
    explicit DosBox(const std::string& machine) : DosPc(Emulator::dosbox, machine) {}
};

class OnEveryMachine : public ::testing::TestWithParam<Machine> {};

// The report, the notice and the exit; then PRINT with Escape.
TEST_P(OnEveryMachine, ReportNoticeExitAndPrintCancelled) {
    const Machine& m = GetParam();
    DosBox box(m.machine);
    box.run(reportAndCancelledPrint(m));
    expectReportAndCancelledPrint(box, m);
}

INSTANTIATE_TEST_SUITE_P(
    DosBoxMachines, OnEveryMachine,
    ::testing::Values(Machine{"hercules", "hercules", nullptr, 7, 7, 0, 29,
                              "Detected HERC MONO Adapter", "720x348 2 pages", 1},
                      Machine{"cga", "cga", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"tandy", "tandy", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"pcjr", "pcjr", nullptr, 3, 1, 4, 31, "Detected CGA  Adapter",
                              "640x200 1 page           ", 5},
                      Machine{"ega", "ega", nullptr, 3, 3, 1, 31, "Detected EGA  Adapter",
                              "640x350 16 color 2 pages", 2},
                      Machine{"ega_mode7", "ega", "VMODE 7", 7, 5, 0, 29,
                              "Detected EGA MONO Adapter",
                              "640x350: if 64K on card - 1 page, if 256K on card - 4 pages", 1},
                      Machine{"vgaonly", "vgaonly", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_s3", "svga_s3", nullptr, 3, 9, 2, 32, "Detected VGA Adapter",
                              "640x480 16 color 1 page ", 3},
                      Machine{"svga_et3000", "svga_et3000", nullptr, 3, 9, 2, 32,
                              "Detected VGA Adapter", "640x480 16 color 1 page ", 3},
                      Machine{"svga_et4000", "svga_et4000", nullptr, 3, 9, 2, 32,
                              "Detected VGA Adapter", "640x480 16 color 1 page ", 3},
                      Machine{"svga_paradise", "svga_paradise", nullptr, 3, 9, 2, 32,
                              "Detected VGA Adapter", "640x480 16 color 1 page ", 3},
                      Machine{"vesa_nolfb", "vesa_nolfb", nullptr, 3, 9, 2, 32,
                              "Detected VGA Adapter", "640x480 16 color 1 page ", 3},
                      Machine{"vesa_oldvbe", "vesa_oldvbe", nullptr, 3, 9, 2, 32,
                              "Detected VGA Adapter", "640x480 16 color 1 page ", 3}),
    [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

// DOSBox 0.74 has no printer: its printer BIOS answers status 00h for
// LPT1 at 378h, not selected, so the form is not sent.
TEST(OrderForm, NotReadyWhereThePrinterBiosSaysNotSelected) {
    DosBox box("svga_s3");
    box.run(std::vector<std::string>{"LPTINFO STATUS.BIN", "WATCH", keysCommand({enter})} +
            runAdaptix("PRINT", 1));
    EXPECT_EQ(box.contents("STATUS.BIN"), std::string("\x78\x03\x00", 3))
        << "port 378h, status 00h";

    Expected notReady = coreRun({"PRINT"}, {enter}, 9, 2, 3, false);
    auto end = box.screen("END1.SCR");
    expectShows(end, notReady.atEnd, "printer not ready");
    EXPECT_FALSE(box.has("BAD1.SCR")) << "exit status not 0";
    EXPECT_FALSE(box.has("PRINTED.BIN")) << "PRN was opened";
    ASSERT_TRUE(end);
    EXPECT_NE(rowText(*end, 14).find("Printer not ready.. please correct and rerun"),
              std::string::npos);
}

// Started in a graphics mode, the program switches to 80 x 25 colour text;
// an extended key at the introduction does not skip the report.
TEST(Console, GraphicsModeAtStartAndAnExtendedKey) {
    DosBox box("vgaonly");
    box.run(std::vector<std::string>{"VMODE 13", "WATCH", keysCommand({f1, x})} +
            runAdaptix("", 1));

    Expected run = coreRun({}, {f1, x}, 9, 2);
    auto opening = box.screen("KEY1.SCR");
    expectShows(opening, run.atKeyWait[0], "introduction");
    expectShows(box.screen("KEY2.SCR"), run.atKeyWait[1], "report");
    expectShows(box.screen("END1.SCR"), run.atEnd, "notice");
    EXPECT_FALSE(box.has("KEY3.SCR")) << "more key reads than keys";
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->mode, 3);
}

} // namespace
