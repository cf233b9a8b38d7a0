// Which graphics adapter the PC has, in the graphics library's codes:
// 1 CGA, 2 MCGA, 3 EGA, 4 EGA64, 5 EGA MONO, 6 IBM 8514, 7 HERC MONO,
// 8 ATT400, 9 VGA, 10 PC3270; -2 when there is no graphics adapter; 0 for
// display hardware that none of these names. The mode is the one the
// library reports with it (2 for VGA, 0 with -2). The text screen is left
// as it was.
#pragma once
#include <stdint.h>

void detectgraph(int16_t* graphdriver, int16_t* graphmode);
