// What the report knows of each adapter the detection can name.
#pragma once
#include <stdint.h>

struct Adapter {
    const char* banner;
    int16_t highestMode;  // modes 0 to highestMode are listed
    const char* modes[6]; // by mode number; all of one adapter equally long
};

// Driver codes cgaDriver to pc3270Driver (detect.h) at indexes 0 to 9: CGA,
// MCGA, EGA, EGA64, EGA MONO, IBM 8514, HERC MONO, ATT400, VGA, PC3270.
extern const Adapter adapters[10];

extern const char monochromeRow[];    // no graphics adapter, text mode 7
extern const char noInformationRow[]; // a driver code the catalogue lacks
