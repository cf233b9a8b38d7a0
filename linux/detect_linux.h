// The Linux detection back end: which display hardware the kernel lists
// in sysfs, in the graphics library's driver codes (detect.h).
#pragma once
#include <stdint.h>

// detectgraph() on the sysfs tree mounted at sysRoot ("/sys" for the real one).
void detectgraphAt(const char* sysRoot, int16_t* graphdriver, int16_t* graphmode);
