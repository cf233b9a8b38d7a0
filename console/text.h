// The few string helpers the program needs, without the C library, so the
// same code builds freestanding.
#pragma once

constexpr int textLength(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr bool textEqual(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
