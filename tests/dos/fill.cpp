// FILL.COM: leaves the memory the next program is loaded into full of
// non-zero bytes, as earlier programs leave it on a real PC, so ADAPTIX.COM
// is tried on a .bss that is not already zero. The byte is the one DOS puts
// at the start of every program segment prefix (CDh, int 20h), read by a
// static constructor: if the run time skipped constructors it would stay 0,
// and FILL ends with status 1.
#include <stdint.h>

namespace {

uint8_t firstPspByte() {
    uint8_t b;
    asm volatile("movb 0, %0" : "=q"(b)); // DS:0, the PSP
    return b;
}
const uint8_t garbage = firstPspByte();

} // namespace

extern "C" char __bss_end[];

int main(int, char**) {
    if (garbage == 0) return 1;
    uintptr_t sp;
    asm("movl %%esp, %0" : "=r"(sp));
    char* end = reinterpret_cast<char*>(sp - 256); // the stack keeps a little room
    for (char* p = __bss_end; p < end; ++p) *p = static_cast<char>(garbage);
    return 0;
}
