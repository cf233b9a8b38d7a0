// Adapter detection on Windows, the decision kept apart from the asking so
// that it can be tried on lists of display devices of our own.
#pragma once
#include <stdint.h>

// The state flags (DISPLAY_DEVICE_*) of display device `index`, as
// EnumDisplayDevicesW gives them; false past the last one.
using DisplayDeviceFlags = bool (*)(unsigned index, unsigned long* flags);

void detectgraphFrom(DisplayDeviceFlags devices, int16_t* graphdriver, int16_t* graphmode);
