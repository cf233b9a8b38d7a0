/* The msp430's run-time helpers for the reference runs, as the msp430's
   libgcc defines them: division by shift and subtract (by zero a quotient
   of 0, or 1 for 0 / 0, and the dividend as remainder; the signed forms on
   the magnitudes), multiplication by shift and add, shifts one bit a
   round. Built with -O1 for the msp430 alone; nothing here divides. */
#include <stddef.h>
#include <stdint.h>

/* Unsigned division of one width, named udivmod16 or udivmod32: the
   divisor shifted up under the dividend, then a quotient bit a step. */
#define UDIVMOD(bits, top)                                                                         \
    static uint##bits##_t udivmod##bits(uint##bits##_t num, uint##bits##_t den, int want_mod) {    \
        uint##bits##_t bit = 1, res = 0;                                                           \
        while (den < num && bit && !(den & (top))) {                                               \
            den <<= 1;                                                                             \
            bit <<= 1;                                                                             \
        }                                                                                          \
        while (bit) {                                                                              \
            if (num >= den) {                                                                      \
                num -= den;                                                                        \
                res |= bit;                                                                        \
            }                                                                                      \
            bit >>= 1;                                                                             \
            den >>= 1;                                                                             \
        }                                                                                          \
        return want_mod ? num : res;                                                               \
    }
UDIVMOD(16, 0x8000U)
UDIVMOD(32, 0x80000000UL)

uint16_t __mspabi_divu(uint16_t a, uint16_t b) { return udivmod16(a, b, 0); }
uint16_t __mspabi_remu(uint16_t a, uint16_t b) { return udivmod16(a, b, 1); }
uint32_t __mspabi_divul(uint32_t a, uint32_t b) { return udivmod32(a, b, 0); }
uint32_t __mspabi_remul(uint32_t a, uint32_t b) { return udivmod32(a, b, 1); }

/* The signed quotient and remainder of one width on the magnitudes: the
   quotient negative when the signs differ, the remainder the dividend's sign. */
#define SIGNED_DIVISION(bits, div, rem)                                                            \
    int##bits##_t div(int##bits##_t a, int##bits##_t b) {                                          \
        int neg = (a < 0) != (b < 0);                                                              \
        uint##bits##_t q = udivmod##bits(a < 0 ? -(uint##bits##_t)a : (uint##bits##_t)a,           \
                                         b < 0 ? -(uint##bits##_t)b : (uint##bits##_t)b, 0);       \
        return (int##bits##_t)(neg ? -q : q);                                                      \
    }                                                                                              \
    int##bits##_t rem(int##bits##_t a, int##bits##_t b) {                                          \
        uint##bits##_t r = udivmod##bits(a < 0 ? -(uint##bits##_t)a : (uint##bits##_t)a,           \
                                         b < 0 ? -(uint##bits##_t)b : (uint##bits##_t)b, 1);       \
        return (int##bits##_t)(a < 0 ? -r : r);                                                    \
    }
SIGNED_DIVISION(16, __mspabi_divi, __mspabi_remi)
SIGNED_DIVISION(32, __mspabi_divli, __mspabi_remli)

uint16_t __mspabi_mpyi(uint16_t a, uint16_t b) {
    uint16_t r = 0;
    for (; b; b >>= 1, a <<= 1)
        if (b & 1) r += a;
    return r;
}

uint32_t __mspabi_mpyl(uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (; b; b >>= 1, a <<= 1)
        if (b & 1) r += a;
    return r;
}

uint32_t __mspabi_slll(uint32_t a, uint16_t n) {
    while (n--) a <<= 1;
    return a;
}

uint32_t __mspabi_srll(uint32_t a, uint16_t n) {
    while (n--) a >>= 1;
    return a;
}

int32_t __mspabi_sral(int32_t a, uint16_t n) {
    while (n--) a >>= 1;
    return a;
}

void* memset(void* to, int value, size_t n) {
    volatile unsigned char* p = to;
    while (n--) *p++ = (unsigned char)value;
    return to;
}

void* memcpy(void* to, const void* from, size_t n) {
    volatile unsigned char* p = to;
    const unsigned char* q = from;
    while (n--) *p++ = *q++;
    return to;
}

void* memmove(void* to, const void* from, size_t n) {
    volatile unsigned char* p = to;
    const unsigned char* q = from;
    if (p <= q) {
        while (n--) *p++ = *q++;
    } else {
        while (n--) p[n] = q[n];
    }
    return to;
}
