// A variable of the environment, looked up as getenv does but with each
// entry's first letter compared before anything else: the start looks up
// seven names, and most entries differ from them at once.
#pragma once

extern "C" char** environ;

inline const char* environmentValue(const char* name) {
    if (!environ) return nullptr;
    for (char** entry = environ; *entry; ++entry) {
        const char* e = *entry;
        int i = 0;
        while (name[i] && e[i] == name[i]) ++i;
        if (!name[i] && e[i] == '=') return e + i + 1;
    }
    return nullptr;
}
