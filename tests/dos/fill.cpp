// FILL.COM: leaves the memory the next program is loaded into full of
// non-zero bytes, as earlier programs leave it on a real PC, so ADAPTIX.COM
// is tried on a .bss that is not already zero. The byte is the one DOS puts
// at the start of every program segment prefix (CDh, int 20h), read by a
// static constructor: if the run time skipped constructors it would stay 0,
// and FILL ends with status 1.
#include <stdint.h>

// The program segment prefix at the start of our segment (com.ld).
extern "C" const volatile uint8_t programSegmentPrefix[];
extern "C" char __bss_end[];

namespace {

const uint8_t garbage = programSegmentPrefix[0];

// Fills up to `end`, below the caller's stack frame; not inlined, so that
// its own frame lies below the caller's.
[[gnu::noinline]] void fillTo(char* end) {
    for (char* p = __bss_end; p < end; ++p) *p = static_cast<char>(garbage);
}

} // namespace

int main(int, char**) {
    if (garbage == 0) return 1;
    char here;
    fillTo(&here - 256); // the stack keeps a little room
    return 0;
}
