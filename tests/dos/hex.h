// Hexadecimal numbers on the command lines of the suite's DOS helpers.
#pragma once
#include <stdint.h>

inline uint16_t parseHex(const char* s) {
    uint16_t value = 0;
    for (; *s; ++s) {
        char c = *s;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) break;
        value = static_cast<uint16_t>(value << 4 | digit);
    }
    return value;
}
