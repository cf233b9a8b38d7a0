// Arbitrary bytes as a compiled terminal description: read, its
// capabilities taken, its strings formatted and a screen drawn with them,
// its key strings handed to the key decoder. Nothing may read or write out
// of bounds, whatever the counts and offsets say.
#include <stdint.h>
#include <string.h>

#include "console/screen.h"
#include "linux/terminal/caps.h"
#include "linux/terminal/info.h"
#include "linux/terminal/keys.h"
#include "linux/terminal/render.h"

namespace {

void discard(const char*, int, void*) {}

// A screen with every frame character the program draws, and colours, in
// its first rows; the rest blank, as the clear left it.
const Screen& picture() {
    static Screen s;
    static bool made = false;
    if (!made) {
        const char line[] = "\xC9\xCD\xBB\xDA\xC4\xBF\xBA\xB3\xC3\xB4\xC8\xBC\xC0\xD9\xD5\xB8\xD4"
                            "\xBE Hello";
        for (int r = 0; r < screenRows; ++r)
            for (int c = 0; c < screenCols; ++c) s.cells[r][c] = Cell{' ', 0x1F};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < screenCols; ++c)
                s.cells[r][c] = Cell{static_cast<uint8_t>(line[(r + c) % (sizeof line - 1)]),
                                     static_cast<uint8_t>(0x1F + 0x10 * (r % 4) - 8 * (c % 2))};
        for (int r = 0; r < screenRows; ++r) { // the first three rows written whole
            s.writtenFirst[r] = r < 3 ? 0 : screenCols;
            s.writtenLast[r] = r < 3 ? screenCols - 1 : 0;
        }
        s.curX = s.curY = 1;
        s.clears = 1;
        s.clearAttr = 0x1F;
        made = true;
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > termInfoMaxSize) return 0;
    static TermInfo ti;
    memcpy(ti.data, data, size);
    if (termInfoParse(&ti, static_cast<int>(size))) {
        // every capability and every extended one, read to its end
        size_t total = 0;
        for (int i = 0; i < 500; ++i) {
            if (const char* s = termInfoString(&ti, i)) total += strlen(s);
            total += static_cast<size_t>(termInfoFlag(&ti, i)) +
                     static_cast<size_t>(termInfoNumber(&ti, i));
        }
        for (int i = 0; i < termInfoExtendedCount(&ti); ++i) {
            TermInfoExtended e = termInfoExtended(&ti, i);
            if (e.name) total += strlen(e.name);
            if (e.string) total += strlen(e.string);
        }
        if (total == 1) return 0; // keeps the reads
    }
    static TermCaps caps;
    static TermInfo description;
    if (!capsFromBytes(data, static_cast<int>(size), &caps, &description)) return 0;
    static Renderer r;
    static Output out;
    out.length = 0;
    out.sink = discard;
    Glyphs glyphs = size % 3 == 0   ? Glyphs::utf8
                    : size % 3 == 1 ? Glyphs::lineDrawing
                                    : Glyphs::ascii;
    // the description's own size, as the program takes it when the
    // terminal gives none
    int rows = caps.height > 0 ? caps.height : 25;
    int cols = caps.width > 0 ? caps.width : 80;
    rendererHasLineDrawing(&caps);
    rendererInit(&r, &caps, glyphs, caps.colors >= 8, rows, cols);
    renderFrame(&r, picture(), &out);
    renderLeave(&r, &out);
    outputFlush(&out);
    static KeyDecoder keys;
    keyDecoderInit(&keys, true);
    capsAddKeys(&description, &keys);
    for (const char* s = "\x1b[A\x1bOP\x1b[2~x\x1b"; *s; ++s) keyDecoderFeed(&keys, *s);
    keyDecoderTimeout(&keys);
    while (keyDecoderTake(&keys) >= 0) {
    }
    return 0;
}
