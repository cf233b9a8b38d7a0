// Whether a test may give a program mounts of its own, as `unshare -m`
// does: a mount namespace whose mounts reach no other (root's propagation
// made private). Where it cannot, a test that needs it is skipped with the
// reason, in unshare's own words where it has them.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// nullptr when it can; else why not. Tried in a child, which then ends.
inline const char* privateMountProblem() {
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(1);
        // Fails where / is no mount point (a chroot, some containers).
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "cannot try a mount namespace";
    switch (WEXITSTATUS(status)) {
    case 0:
        return nullptr;
    case 1:
        return geteuid() != 0 ? "mount namespaces need root" : "no mount namespace here";
    default:
        return "cannot change root filesystem propagation";
    }
}
