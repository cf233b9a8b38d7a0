/* The part of a Csmith program's surroundings that both machines run as
   the program itself is run: compiled for the msp430, and for the PC also
   translated. */
#include <stdint.h>

volatile uint32_t difftest_checksum = 0xDEADBEEFUL;

/* Where the runners stop: the checksum is in place. */
__attribute__((noinline)) void difftest_done(void) { __asm__ volatile("" ::: "memory"); }

int strcmp(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == 0) return 0;
    return *(const unsigned char*)a < *(const unsigned char*)b ? -1 : 1;
}
