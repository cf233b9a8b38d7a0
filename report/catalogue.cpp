// The adapters, their banners and their graphics modes, as the report lists
// them. A few texts differ from their neighbours on purpose and are kept so:
// the two spaces in the CGA and EGA banners, the colon of CGA mode 2, the
// two spaces of EGA64 mode 1 and "640 x480" of IBM 8514 mode 0.
#include "report/catalogue.h"
#include "console/text.h"

constexpr Adapter adapters[10] = {
    {"Detected CGA  Adapter",
     4,
     {"320x200 palette 0; 1 page", "320x200 palette 1; 1 page", "320x200 palette 2: 1 page",
      "320x200 palette 3; 1 page", "640x200 1 page           "}},
    {"Detected MCGA Adapter",
     5,
     {"320x200 palette 0; 1 page", "320x200 palette 1; 1 page", "320x200 palette 2; 1 page",
      "320x200 palette 3; 1 page", "640x200 1 page           ", "640x480 1 page           "}},
    {"Detected EGA  Adapter", 1, {"640x200 16 color 4 pages", "640x350 16 color 2 pages"}},
    {"Detected EGA64 Adapter", 1, {"640x200 16 color 1 page", "640x350 4 color  1 page"}},
    {"Detected EGA MONO Adapter",
     0,
     {"640x350: if 64K on card - 1 page, if 256K on card - 4 pages"}},
    {"Detected IBM 8514 Adapter", 1, {"640 x480 256 colors", "1024x768 256 colors"}},
    {"Detected HERC MONO Adapter", 0, {"720x348 2 pages"}},
    {"Detected ATT400 Adapter",
     5,
     {"320x200 palette 0; 1 page", "320x200 palette 1; 1 page", "320x200 palette 2; 1 page",
      "320x200 palette 3; 1 page", "640x200 1 page           ", "640x400 1 page           "}},
    {"Detected VGA Adapter",
     2,
     {"640x200 16 color 4 pages", "640x350 16 color 2 pages", "640x480 16 color 1 page "}},
    {"Detected PC3270 Adapter", 0, {"720x350 1 page"}},
};

const char monochromeRow[] = "Monochrome Display Adapter";
const char noInformationRow[] =
    "This program has no information on what type of video card is installed";

namespace {

// The table keeps the frame of its first row, so every row of one adapter
// must be exactly as long as its first.
constexpr bool rowsLineUp() {
    for (const Adapter& a : adapters)
        for (int m = 1; m <= a.highestMode; ++m)
            if (textLength(a.modes[m]) != textLength(a.modes[0])) return false;
    return true;
}
static_assert(rowsLineUp());

} // namespace
