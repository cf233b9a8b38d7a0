// Adapter detection on Linux, from what the kernel lists in sysfs:
//   bus/pci/devices/*/class     PCI class code, "0x030000\n" (base, sub, prog-if)
//   bus/pci/devices/*/boot_vga  "1\n" on the display the firmware booted on
//   class/drm/cardN             a DRM display device (ARM boards without PCI)
//   class/drm/cardN/device      its PCI device, where it has one
//   class/graphics/fbN          a framebuffer device
// The DRM devices are looked at first: the boot display is nearly always
// one of them, and so is found without reading the files of every PCI
// device (a PC has dozens). Only where none of them is the boot display
// (no DRM driver for it, several displays) is every PCI device read.
// Every PC graphics card since the VGA is a VGA-compatible controller
// (PCI class 03h, subclass 00h) and is reported as VGA in its 640x480
// mode. Display hardware outside that class has no name in our catalogue
// (unnamedAdapter); none at all, or no readable sysfs, is "no graphics
// adapter" (noGraphicsAdapter). Only open/read/getdents: nothing allocated,
// nothing printed.

#include "linux/detect_linux.h"
#include "report/detect.h"

#include <fcntl.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// VGA's 640x480 mode, as the graphics library numbers it.
constexpr int16_t vgaHi = 2;

// PCI base class 03h, display controller; subclass 00h, VGA-compatible.
constexpr unsigned pciDisplay = 0x03, pciVgaCompatible = 0x00;

// Reads a small sysfs attribute into buf as a C string, in one read of at
// most size - 1 bytes; false if it cannot be opened or read (missing, a
// directory, a dangling link) or reads empty. O_NONBLOCK: a FIFO or a
// device in a stand-in tree holds the program up neither at the open nor
// at the read (a FIFO without a writer reads empty, one with nothing in
// it fails).
bool readAttr(int dirFd, const char* name, char* buf, int size) {
    int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    return true;
}

// "0x030000\n" -> 0x030000; -1 for anything else.
long parseClass(const char* s) {
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    long v = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        char c = *s;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        if (digits == 6) return -1; // a class code is 24 bits
        v = v << 4 | d;
    }
    if (digits == 0 || (*s != '\0' && *s != '\n')) return -1;
    return v;
}

// One record of getdents64, as the kernel lays it out. The system call
// itself, not the C library's wrapper: the C libraries disagree on the
// wrapper's name and types, the kernel's layout is the same everywhere.
struct DirEntry {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Calls visit(dirFd, name) for each entry of the directory at path
// (relative to rootFd) until it returns true; false if the directory
// cannot be read or no visit returned true.
template <class Visit> bool scanDir(int rootFd, const char* path, Visit visit) {
    int fd = openat(rootFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Room for some sixty devices' entries a call: a PC's bus in one or
    // two, on a stack no deeper than half a page.
    alignas(DirEntry) char buf[2048];
    bool found = false;
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long at = 0; at < n && !found;) {
            const DirEntry* e = reinterpret_cast<const DirEntry*>(buf + at);
            at += e->reclen;
            if (e->name[0] == '.') continue; // ".", ".." (sysfs has no other dot names)
            found = visit(fd, e->name);
        }
        if (found) break;
    }
    close(fd);
    return found;
}

// name is prefix followed by one or more digits and nothing else:
// card0 but not card0-HDMI-A-1, renderD128 or version; fb0 but not fbcon.
bool isNumbered(const char* name, const char* prefix) {
    for (; *prefix; ++prefix, ++name)
        if (*name != *prefix) return false;
    if (*name == '\0') return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

struct PciDisplays {
    bool vgaSeen = false, otherSeen = false;
    bool drmCard = false; // a DRM display device, PCI or not
    long bootClass = -1;  // class of the boot_vga display, once found
};

// out = dir "/" attr, for an entry name of at most 255 bytes and an attr
// of at most 15.
void attrPath(char* out, const char* dir, const char* attr) {
    while (*dir) *out++ = *dir++;
    *out++ = '/';
    while ((*out++ = *attr++) != '\0') {
    }
}

bool isVgaCompatible(long cls) {
    return ((cls >> 8) & 0xff) == pciVgaCompatible;
}

// One entry of bus/pci/devices (a link to the device's directory); true
// once the boot display is found, which decides.
bool visitPciDevice(int devicesFd, const char* name, PciDisplays& seen) {
    char path[256 + sizeof "/device/boot_vga"], value[32];
    attrPath(path, name, "class");
    if (!readAttr(devicesFd, path, value, sizeof value)) return false;
    long cls = parseClass(value);
    if (cls < 0 || (cls >> 16) != pciDisplay) return false;
    if (isVgaCompatible(cls))
        seen.vgaSeen = true;
    else
        seen.otherSeen = true;
    attrPath(path, name, "boot_vga");
    if (readAttr(devicesFd, path, value, sizeof value) && value[0] == '1') {
        seen.bootClass = cls;
        return true;
    }
    return false;
}

void report(int16_t* graphdriver, int16_t* graphmode, int16_t driver, int16_t mode) {
    *graphdriver = driver;
    *graphmode = mode;
}

} // namespace

void detectgraphAt(const char* sysRoot, int16_t* graphdriver, int16_t* graphmode) {
    int rootFd = openat(AT_FDCWD, sysRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return report(graphdriver, graphmode, noGraphicsAdapter, 0);

    PciDisplays seen;
    bool booted = scanDir(rootFd, "class/drm", [&](int fd, const char* name) {
        if (!isNumbered(name, "card")) return false;
        seen.drmCard = true;
        char device[256 + sizeof "/device"];
        attrPath(device, name, "device");
        return visitPciDevice(fd, device, seen);
    });
    if (!booted) {
        bool drmCard = seen.drmCard;
        seen = PciDisplays{};
        seen.drmCard = drmCard;
        scanDir(rootFd, "bus/pci/devices",
                [&](int fd, const char* name) { return visitPciDevice(fd, name, seen); });
    }
    // Several displays (a hybrid laptop): the one the firmware booted on
    // counts; without a boot display any VGA-compatible one does.
    bool vgaCompatible = seen.bootClass >= 0 ? isVgaCompatible(seen.bootClass) : seen.vgaSeen;
    bool display = vgaCompatible || seen.otherSeen || seen.drmCard ||
                   scanDir(rootFd, "class/graphics",
                           [](int, const char* name) { return isNumbered(name, "fb"); });
    close(rootFd);

    if (vgaCompatible)
        report(graphdriver, graphmode, vgaDriver, vgaHi);
    else if (display)
        report(graphdriver, graphmode, unnamedAdapter, 0);
    else
        report(graphdriver, graphmode, noGraphicsAdapter, 0);
}

void detectgraph(int16_t* graphdriver, int16_t* graphmode) {
    detectgraphAt("/sys", graphdriver, graphmode);
}
