// Stands in for adaptix-print: writes the numbers of the descriptors it
// was started with, one a line, to the file $ADAPTIX_TEST_DESCRIPTORS,
// then ends without a word, which the program reads as a printer that is
// not ready.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

int main() {
    const char* path = getenv("ADAPTIX_TEST_DESCRIPTORS");
    DIR* dir = opendir("/proc/self/fd");
    if (!path || !dir) return 1;
    // Opened before the list is read, so its own descriptor is known.
    FILE* out = fopen(path, "w");
    if (!out) return 1;
    int own[] = {dirfd(dir), fileno(out)};
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = atoi(e->d_name);
        if (fd != own[0] && fd != own[1]) fprintf(out, "%d\n", fd);
    }
    closedir(dir);
    return fclose(out) == 0 ? 0 : 1;
}
