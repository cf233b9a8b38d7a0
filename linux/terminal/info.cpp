#include "linux/terminal/info.h"
#include "linux/environment.h"
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int legacyMagic = 0432, wideMagic = 01036;

int u16(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

// A stored number: negative values (-1 absent, -2 cancelled) all read as
// absent.
int numberAt(const TermInfo* ti, int at) {
    const uint8_t* p = ti->data + at;
    int v = ti->wideNumbers ? static_cast<int32_t>(static_cast<uint32_t>(p[0]) | p[1] << 8 |
                                                   p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                            : static_cast<int16_t>(u16(p));
    return v < 0 ? -1 : v;
}

// The string an offset points to in a table, if it is there and ends
// inside it.
const char* stringIn(const TermInfo* ti, int offsetAt, int tableAt, int tableSize) {
    int offset = static_cast<int16_t>(u16(ti->data + offsetAt));
    if (offset < 0 || offset >= tableSize) return nullptr; // -1 absent, -2 cancelled
    const uint8_t* s = ti->data + tableAt + offset;
    // A table that ends in a NUL, as tic's do, ends every string in it.
    bool ends = ti->data[tableAt + tableSize - 1] == 0 || memchr(s, 0, tableSize - offset);
    return ends ? reinterpret_cast<const char*>(s) : nullptr;
}

// The extended section at `at` (its header: the three counts, the number
// of strings in its table, the table's size in bytes).
bool parseExtended(TermInfo* ti, int at) {
    if (at % 2) ++at;
    if (ti->size - at < 10) return true; // none
    const uint8_t* h = ti->data + at;
    for (int i = 0; i < 10; i += 2)
        if (h[i + 1] & 0x80) return false; // negative
    int bools = u16(h), nums = u16(h + 2), strs = u16(h + 4), tableSize = u16(h + 8);
    int names = bools + nums + strs;
    at += 10;
    ti->extBoolAt = at;
    at += bools;
    if (at % 2) ++at;
    ti->extNumAt = at;
    at += nums * (ti->wideNumbers ? 4 : 2);
    ti->extStrAt = at;
    ti->extNameAt = at + 2 * strs;
    at += 2 * (strs + names);
    ti->extTableAt = at;
    ti->extTableSize = tableSize;
    if (at + tableSize > ti->size) return false;
    ti->extBools = bools;
    ti->extNums = nums;
    ti->extStrs = strs;
    ti->extNamesBase = -1; // found when first asked for: the program never needs it
    return true;
}

// Opens a file only if it is a regular one (a FIFO or a device in its
// place would hang or answer forever), and reads all of it.
bool readFile(const char* path, TermInfo* ti) {
    int fd = openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    int size = 0;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= termInfoMaxSize;
    while (ok) {
        int asked = static_cast<int>(sizeof ti->data) - size;
        ssize_t n = read(fd, ti->data + size, asked);
        if (n < 0) {
            ok = false;
            break;
        }
        size += static_cast<int>(n);
        if (n < asked) break; // a regular file: a short read is its end
        if (size == static_cast<int>(sizeof ti->data)) {
            char more;
            ok = read(fd, &more, 1) == 0; // grown past the limit while we read
            break;
        }
    }
    close(fd);
    return ok && termInfoParse(ti, size);
}

// A path of `count` pieces, each its bytes and their number, into `out`
// of `room` bytes; false if too long.
struct Piece {
    const char* bytes;
    int length;
};

bool joinPath(char* out, int room, const Piece* pieces, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (pieces[i].length > room - 1 - n) return false;
        memcpy(out + n, pieces[i].bytes, pieces[i].length);
        n += pieces[i].length;
    }
    out[n] = '\0';
    return true;
}

int length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

// The description under the name's first letter or that letter in hex
// (as filesystems without case distinctions keep them), in the directory
// that `pieces` starts with, its path put together in `path`.
bool readFromPieces(Piece* pieces, int count, const char* name, char* path, int room,
                    TermInfo* ti) {
    static const char hex[] = "0123456789abcdef";
    unsigned char first = static_cast<unsigned char>(name[0]);
    const char code[2] = {hex[first >> 4], hex[first & 15]};
    if (joinPath(path, room, pieces, count) && readFile(path, ti)) return true;
    pieces[3] = {code, 2};
    return joinPath(path, room, pieces, count) && readFile(path, ti);
}

// A path too long for readFrom's own buffer, in one of the longest a path
// may be: out of line, so that the usual search keeps to a shallow stack,
// each page of which would be one more to fault in.
[[gnu::noinline]] bool readFromLong(Piece* pieces, int count, const char* name, TermInfo* ti) {
    char path[4096];
    return readFromPieces(pieces, count, name, path, sizeof path, ti);
}

// The description in one directory (its first `dirLength` bytes, then
// `tail`).
bool readFrom(const char* dir, int dirLength, const char* tail, const char* name, TermInfo* ti) {
    if (!dir || dirLength == 0) return false;
    Piece pieces[] = {{dir, dirLength}, {tail, length(tail)}, {"/", 1}, {name, 1},
                      {"/", 1},         {name, length(name)}};
    constexpr int count = sizeof pieces / sizeof pieces[0];
    // dir, tail, two slashes, two hex digits, the name and its NUL
    if (dirLength + pieces[1].length + pieces[5].length + 5 > 512)
        return readFromLong(pieces, count, name, ti);
    char path[512];
    return readFromPieces(pieces, count, name, path, sizeof path, ti);
}

bool readFrom(const char* dir, const char* name, TermInfo* ti) {
    return dir && readFrom(dir, length(dir), "", name, ti);
}

// A TERM that could lead anywhere but into a directory's letter folder is
// not looked up at all.
bool usableName(const char* name) {
    if (!name || !name[0] || name[0] == '.') return false;
    int n = 0;
    for (; name[n]; ++n)
        if (name[n] == '/' || name[n] == ':' || n > 255) return false;
    return true;
}

} // namespace

bool termInfoParse(TermInfo* ti, int size) {
    ti->size = size;
    ti->extBools = ti->extNums = ti->extStrs = 0;
    ti->extBoolAt = ti->extNumAt = ti->extStrAt = ti->extNameAt = 0;
    ti->extTableAt = ti->extTableSize = ti->extNamesBase = 0;
    if (size < 12) return false;
    const uint8_t* h = ti->data;
    int magic = u16(h);
    if (magic != legacyMagic && magic != wideMagic) return false;
    ti->wideNumbers = magic == wideMagic;
    for (int i = 2; i < 12; i += 2)
        if (h[i + 1] & 0x80) return false; // a negative count or size
    int nameSize = u16(h + 2);
    ti->boolCount = u16(h + 4);
    ti->numCount = u16(h + 6);
    ti->strCount = u16(h + 8);
    ti->tableSize = u16(h + 10);
    int at = 12 + nameSize;
    ti->boolAt = at;
    at += ti->boolCount;
    if (at % 2) ++at;
    ti->numAt = at;
    at += ti->numCount * (ti->wideNumbers ? 4 : 2);
    ti->strAt = at;
    at += ti->strCount * 2;
    ti->tableAt = at;
    at += ti->tableSize;
    if (at > size) return false;
    // The names ("xterm|xterm terminal emulator") end inside their section.
    if (nameSize == 0 || h[12 + nameSize - 1] != 0) return false;
    return parseExtended(ti, at);
}

bool termInfoLoad(const char* name, TermInfo* ti) {
    if (!usableName(name)) return false;
    // A program running with more rights than its user takes no paths
    // from that user's environment.
    // (AT_SECURE: set-user-ID, set-group-ID or file capabilities.)
    bool fromEnvironment = getauxval(AT_SECURE) == 0;
    if (fromEnvironment) {
        if (readFrom(environmentValue("TERMINFO"), name, ti)) return true;
        // ~/.terminfo, no longer than any other directory may be
        const char* home = environmentValue("HOME");
        if (home && *home && length(home) < 4096 - 11 &&
            readFrom(home, length(home), "/.terminfo", name, ti))
            return true;
        if (const char* dirs = environmentValue("TERMINFO_DIRS")) {
            for (const char* p = dirs;; ++p) {
                // an empty entry stands for the system's own directory
                const char* end = p;
                while (*end && *end != ':') ++end;
                int n = static_cast<int>(end - p);
                if (n == 0) {
                    if (readFrom("/usr/share/terminfo", name, ti)) return true;
                } else if (n < 4096 && readFrom(p, n, "", name, ti)) {
                    return true;
                }
                if (!*end) break;
                p = end;
            }
        }
    }
    static const char* const system[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    for (const char* dir : system)
        if (readFrom(dir, name, ti)) return true;
    return false;
}

bool termInfoFlag(const TermInfo* ti, int index) {
    return index >= 0 && index < ti->boolCount && ti->data[ti->boolAt + index] == 1;
}

int termInfoNumber(const TermInfo* ti, int index) {
    if (index < 0 || index >= ti->numCount) return -1;
    return numberAt(ti, ti->numAt + index * (ti->wideNumbers ? 4 : 2));
}

const char* termInfoString(const TermInfo* ti, int index) {
    if (index < 0 || index >= ti->strCount) return nullptr;
    return stringIn(ti, ti->strAt + 2 * index, ti->tableAt, ti->tableSize);
}

int termInfoExtendedCount(const TermInfo* ti) {
    return ti->extBools + ti->extNums + ti->extStrs;
}

namespace {

// Where the extended names start in their table: after the last string
// value, which is where tic puts them (the values' lengths, each with its
// NUL, added up; as ncurses finds them). Beyond the table, no names.
int namesBase(const TermInfo* ti) {
    if (ti->extNamesBase >= 0) return ti->extNamesBase;
    int base = 0;
    for (int i = 0; i < ti->extStrs && base <= ti->extTableSize; ++i) {
        const char* s = stringIn(ti, ti->extStrAt + 2 * i, ti->extTableAt, ti->extTableSize);
        if (s)
            for (base += 1; *s; ++s) ++base;
    }
    const_cast<TermInfo*>(ti)->extNamesBase = base > ti->extTableSize ? ti->extTableSize : base;
    return ti->extNamesBase;
}

} // namespace

TermInfoExtended termInfoExtended(const TermInfo* ti, int i) {
    TermInfoExtended e{TermInfoKind::flag, nullptr, false, -1, nullptr};
    if (i < 0 || i >= termInfoExtendedCount(ti)) return e;
    e.name = stringIn(ti, ti->extNameAt + 2 * i, ti->extTableAt + namesBase(ti),
                      ti->extTableSize - namesBase(ti));
    if (i < ti->extBools) {
        e.flag = ti->data[ti->extBoolAt + i] == 1;
    } else if (i < ti->extBools + ti->extNums) {
        e.kind = TermInfoKind::number;
        e.number = numberAt(ti, ti->extNumAt + (i - ti->extBools) * (ti->wideNumbers ? 4 : 2));
    } else {
        e.kind = TermInfoKind::string;
        e.string = stringIn(ti, ti->extStrAt + 2 * (i - ti->extBools - ti->extNums), ti->extTableAt,
                            ti->extTableSize);
    }
    return e;
}
