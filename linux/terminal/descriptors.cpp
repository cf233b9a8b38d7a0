#include "linux/terminal/descriptors.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// One poll tells all three: a closed descriptor is POLLNVAL.
bool openStandardDescriptors() {
    bool outputClosed = false;
    pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (poll(fds, 3, 0) < 0) return outputClosed;
    for (int fd = 0; fd <= 2; ++fd)
        if (fds[fd].revents & POLLNVAL) {
            if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) _exit(1);
            if (fd == 1) outputClosed = true;
        }
    return outputClosed;
}

// Its own file status, so the shell's is left alone. Only the very
// terminal of standard output will do: a /dev/tty that is some other file
// (or our session's terminal when standard output is another), and the
// way through /proc for a pty's master side, which opens a new pty, are
// not used. Our session's terminal is opened as /dev/tty, a third of the
// cost of the way through /proc.
int screenDescriptor() {
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    struct stat out;
    if (fstat(1, &out) != 0 || !S_ISCHR(out.st_mode)) return 1;
    int fd = openat(AT_FDCWD, "/dev/tty", flags);
    if (fd >= 0) {
        unsigned device = 0; // the terminal behind /dev/tty, as the kernel numbers devices
        if (ioctl(fd, TIOCGDEV, &device) == 0 && major(device) == major(out.st_rdev) &&
            minor(device) == minor(out.st_rdev))
            return fd;
        close(fd);
    }
    unsigned ptyNumber;
    if (ioctl(1, TIOCGPTN, &ptyNumber) == 0) return 1; // a pty's master side
    fd = openat(AT_FDCWD, "/proc/self/fd/1", flags);
    if (fd < 0) return 1;
    struct stat again;
    if (fstat(fd, &again) == 0 && S_ISCHR(again.st_mode) && again.st_rdev == out.st_rdev) return fd;
    close(fd);
    return 1;
}
