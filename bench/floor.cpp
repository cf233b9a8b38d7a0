// The least a run of adaptix could cost: the system calls that its whole
// scripted run to a terminal needs and nothing else, with no drawing or
// decoding around them. It asks whether the keys come from a terminal,
// looks up the terminal's description as adaptix does and reads it, takes
// the same signals and the same descriptor of its own for the screen with
// adaptix's own code for them (linux/terminal/faults.cpp, signals.cpp and
// descriptors.cpp), writes screens of the sizes adaptix
// writes (bench/run gives them), waits for one key or a signal, looks in
// sysfs for the display hardware as adaptix does (the DRM cards' devices,
// then every PCI device only if none of them is the boot display), looks
// for a signal once more before its last screen (a resize, a stop or an
// end that came meanwhile), and ends.
// bench/run measures adaptix against it.
#include "linux/terminal/descriptors.h"
#include "linux/terminal/faults.h"
#include "linux/terminal/signals.h"
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace {

char buffer[32768];
int screenFd = 1;

// Tries the two terminfo layouts, a subdirectory named by the first letter, then by its hex code:
// "xterm" gives x/xterm, then 78/xterm. The first file that opens decides the result, so an empty
// one returns false without trying the other. `name` must not be empty.
bool readDescription(const char* dir, const char* name) {
    char path[4096];
    const char first[] = {name[0], 0};
    const char hex[] = {"0123456789abcdef"[(name[0] >> 4) & 15], "0123456789abcdef"[name[0] & 15],
                        0};
    const char* const subs[] = {first, hex};
    for (const char* sub : subs) {
        size_t n = strlen(dir), s = strlen(sub), m = strlen(name);
        // The 3 covers two slashes and the NUL.
        if (n + s + m + 3 > sizeof path) return false;
        memcpy(path, dir, n);
        path[n] = '/';
        memcpy(path + n + 1, sub, s);
        path[n + 1 + s] = '/';
        memcpy(path + n + 2 + s, name, m + 1);
        int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        fstat(fd, &st);
        ssize_t got = read(fd, buffer, sizeof buffer);
        close(fd);
        return got > 0;
    }
    return false;
}

void lookUpDescription() {
    const char* term = getenv("TERM");
    if (!term || !*term) return;
    char home[4096];
    // "/.terminfo" and its NUL take 11 bytes.
    if (const char* h = getenv("HOME"); h && strlen(h) + 11 < sizeof home) {
        strcpy(home, h);
        strcat(home, "/.terminfo");
        if (readDescription(home, term)) return;
    }
    static const char* const dirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    for (const char* dir : dirs)
        if (readDescription(dir, term)) return;
}

// Returning is enough: SA_RESETHAND has already restored the default action, so a faulting
// instruction that runs again ends the program.
void onFault(int) {}

void show(int bytes) {
    memset(buffer, ' ', bytes);
    ssize_t ignored = write(screenFd, buffer, bytes);
    (void)ignored;
}

bool readValue(int dir, const char* name, const char* attr, char* value) {
    char file[300];
    if (strlen(name) + strlen(attr) + 2 > sizeof file) return false;
    strcpy(file, name);
    strcat(file, "/");
    strcat(file, attr);
    int f = openat(dir, file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return false;
    ssize_t n = read(f, value, 31);
    close(f);
    return n > 0;
}

// The DRM cards' PCI devices: true once the boot display is among them.
bool bootDisplayCard(int root) {
    int fd = openat(root, "class/drm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    for (long n; !found && (n = syscall(SYS_getdents64, fd, buffer, 4096)) > 0;)
        for (long at = 0; at < n && !found;) {
            const char* name = buffer + at + 19;
            at += *reinterpret_cast<const unsigned short*>(buffer + at + 16);
            if (strncmp(name, "card", 4) != 0 || strchr(name, '-')) continue;
            char device[300], value[32];
            if (strlen(name) + 8 > sizeof device) continue;
            strcpy(device, name);
            strcat(device, "/device");
            if (!readValue(fd, device, "class", value) || strncmp(value, "0x03", 4) != 0) continue;
            found = readValue(fd, device, "boot_vga", value) && value[0] == '1';
        }
    close(fd);
    return found;
}

// Lists `path` under `root`; with `classes` set, also reads each entry's "class" file. A directory
// that can't be opened is skipped.
void scan(int root, const char* path, bool classes) {
    int fd = openat(root, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buffer, 4096);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // In a getdents64 record the length is at offset 16 and the name at 19. `at` advances
            // before any `continue`, so skipped entries can't stall the loop.
            const char* name = buffer + at + 19;
            at += *reinterpret_cast<const unsigned short*>(buffer + at + 16);
            if (name[0] == '.' || !classes) continue;
            char file[300];
            if (strlen(name) + 7 > sizeof file) continue;
            strcpy(file, name);
            strcat(file, "/class");
            // A separate array, because `buffer` still holds the entries to be walked.
            char value[32];
            int f = openat(fd, file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (f < 0) continue;
            ssize_t ignored = read(f, value, sizeof value - 1);
            (void)ignored;
            close(f);
        }
    }
    close(fd);
}

} // namespace

// The screens' sizes: the arguments, as bench/run gives them (the sizes of
// the program's own writes in the same run), else those of a run with a
// VGA display at an 80 x 25 xterm-256color.
int main(int argc, char** argv) {
    int screens[8] = {1592, 910, 1565}, count = 3;
    if (argc > 1) {
        count = 0;
        for (int i = 1; i < argc && count < 8; ++i) {
            constexpr int most = sizeof buffer;
            const int n = atoi(argv[i]);
            screens[count++] = n < 0 ? 0 : n > most ? most : n;
        }
    }
    openStandardDescriptors();
    termios keySettings;
    ioctl(0, TCGETS, &keySettings);
    winsize size;
    ioctl(1, TIOCGWINSZ, &size);
    lookUpDescription();
    catchFaults(onFault);
    takeSignals();
    screenFd = screenDescriptor();
    show(screens[0]); // the opening screen, before its key
    pollfd key[2] = {{0, POLLIN, 0}, {signalFd, POLLIN, 0}};
    poll(key, 2, -1);
    char keys[16];
    ssize_t ignored = read(0, keys, sizeof keys);
    (void)ignored;
    int sys = openat(AT_FDCWD, "/sys", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!bootDisplayCard(sys)) {
        scan(sys, "bus/pci/devices", true);
        scan(sys, "class/graphics", false);
    }
    close(sys);
    for (int i = 1; i < count; ++i) {
        if (i == count - 1) { // the signals that came since the key, before the last screen
            signalfd_siginfo caught[4];
            ignored = read(signalFd, caught, sizeof caught);
        }
        show(screens[i]); // the report and the notice
    }
    return 0;
}
