/* What a Csmith program includes, for a freestanding 16-bit machine with
   no I/O: the checksum is left in difftest_checksum and difftest_done()
   called, where the runner stops and reads it. Printing is dropped, and
   long long with it (the program is generated with --no-longlong). */
#ifndef DIFFTEST_CSMITH_H
#define DIFFTEST_CSMITH_H

#define NO_LONGLONG 1
#include <float.h>
#include <limits.h>
#include <stdint.h>

#define printf(...) ((void)0)
#define fprintf(...) ((void)0)
#define assert(x) ((void)0)

int strcmp(const char*, const char*);
float fabsf(float); /* for the floating-point helpers, which go unused */
double fabs(double);
extern volatile uint32_t difftest_checksum;
void difftest_done(void);

#define STATIC static
#define UNDEFINED(v) (v)
#define LOG_INDEX
#define LOG_EXEC
#define FUNC_NAME(x) (safe_##x)
#include <safe_math.h>
#undef FUNC_NAME
#define INT_BIT (sizeof(int) * CHAR_BIT)
#define _CSMITH_BITFIELD(x) (((x) > INT_BIT) ? ((x) % INT_BIT) : (x))

static uint32_t crc32_tab[256];
static uint32_t crc32_context = 0xFFFFFFFFUL;

static void crc32_gentab(void) {
    const uint32_t poly = 0xEDB88320UL;
    for (int i = 0; i < 256; i++) {
        uint32_t crc = (uint32_t)i;
        for (int j = 8; j > 0; j--) crc = (crc & 1) ? (crc >> 1) ^ poly : crc >> 1;
        crc32_tab[i] = crc;
    }
}

static void crc32_byte(uint8_t b) {
    crc32_context = ((crc32_context >> 8) & 0x00FFFFFF) ^ crc32_tab[(crc32_context ^ b) & 0xFF];
}

static void transparent_crc(uint32_t val, char* vname, int flag) {
    (void)vname;
    (void)flag;
    crc32_byte(val & 0xff);
    crc32_byte((val >> 8) & 0xff);
    crc32_byte((val >> 16) & 0xff);
    crc32_byte((val >> 24) & 0xff);
}

static void transparent_crc_bytes(char* ptr, int nbytes, char* vname, int flag) {
    (void)vname;
    (void)flag;
    for (int i = 0; i < nbytes; i++) crc32_byte(ptr[i]);
}

static void platform_main_begin(void) {}

static void platform_main_end(uint32_t crc, int flag) {
    (void)flag;
    difftest_checksum = crc;
    difftest_done();
}

#endif
