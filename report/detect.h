// Which graphics adapter the PC has, in the graphics library's driver
// codes (GraphDriver), and the mode the library reports with it (2 for
// VGA, 0 with noGraphicsAdapter). The text screen is left as it was.
#pragma once
#include <stdint.h>

// The library's numbers: 1 to 10 name the adapters of the catalogue, in
// its order; -2 is no graphics adapter at all; 0 is display hardware that
// none of these names.
enum GraphDriver : int16_t {
    noGraphicsAdapter = -2,
    unnamedAdapter = 0,
    cgaDriver = 1,
    mcgaDriver = 2,
    egaDriver = 3,
    ega64Driver = 4,
    egaMonoDriver = 5,
    ibm8514Driver = 6,
    hercMonoDriver = 7,
    att400Driver = 8,
    vgaDriver = 9,
    pc3270Driver = 10,
};

void detectgraph(int16_t* graphdriver, int16_t* graphmode);
