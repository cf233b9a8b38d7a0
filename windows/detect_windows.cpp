// Adapter detection on Windows, from the display devices Windows lists
// (EnumDisplayDevicesW). Every graphics card Windows drives is VGA
// compatible: one attached to the desktop is reported as VGA in its
// 640x480 mode. None attached (a machine without a display, a session
// that has none) is "no graphics adapter". Mirroring drivers (remote
// desktop, screen capture) are no hardware and do not count.
#include "windows/detect_windows.h"
#include "report/detect.h"

#include <windows.h>

namespace {

// VGA's 640x480 mode, as the graphics library numbers it.
constexpr int16_t vgaHi = 2;

// A generous bound: no machine has this many display devices.
constexpr unsigned maxDevices = 64;

bool systemDevices(unsigned index, unsigned long* flags) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) return false;
    *flags = device.StateFlags;
    return true;
}

} // namespace

void detectgraphFrom(DisplayDeviceFlags devices, int16_t* graphdriver, int16_t* graphmode) {
    bool attached = false;
    unsigned long flags = 0;
    for (unsigned i = 0; i < maxDevices && !attached && devices(i, &flags); ++i)
        attached = (flags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) &&
                   !(flags & DISPLAY_DEVICE_MIRRORING_DRIVER);
    *graphdriver = attached ? vgaDriver : noGraphicsAdapter;
    *graphmode = attached ? vgaHi : 0;
}

void detectgraph(int16_t* graphdriver, int16_t* graphmode) {
    detectgraphFrom(systemDevices, graphdriver, graphmode);
}
