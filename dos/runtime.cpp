// The run time of the DOS program: what C++ expects to find, the command
// line, and the way out through DOS. The compiler's own helpers (memset
// and memcpy) are 8086 routines in start.S.
#include "dos/runtime.h"
#include "dos/bios.h"

#include <stddef.h>
#include <stdint.h>

int main(int argc, char** argv);

namespace {

// The exit functions, run last first: static destructors (through
// __cxa_atexit) and the back ends' own (atexit).
struct ExitFunction {
    void (*fn)(void*);
    void* arg;
};
constexpr int maxExitFunctions = 8;
struct {
    ExitFunction functions[maxExitFunctions];
    int count;
} exits;

void callPlain(void* fn) {
    reinterpret_cast<void (*)()>(fn)();
}

// The command line: the program segment prefix holds its tail at offset
// 80h, a length byte and then the text, with its leading blank, ended by
// CR. The words are split in place there; nothing else reads that text.
constexpr int maxArgs = 16;
char programName[] = "ADAPTIX"; // argv[0]; nothing reads it
char* arguments[maxArgs + 1];

int splitCommandTail() {
    char* tail = reinterpret_cast<char*>(0x81);
    int length = *reinterpret_cast<uint8_t*>(0x80);
    if (length > 126) length = 126;
    tail[length] = '\r';
    int argc = 0;
    arguments[argc++] = programName;
    char* c = tail;
    while (argc < maxArgs) {
        while (*c == ' ' || *c == '\t') ++c;
        if (*c == '\r') break;
        arguments[argc++] = c;
        while (*c != ' ' && *c != '\t' && *c != '\r') ++c;
        bool last = *c == '\r';
        *c++ = '\0';
        if (last) break;
    }
    arguments[argc] = nullptr;
    return argc;
}

} // namespace

// C++ registers static destructors here, and refers to these even when
// nothing is ever deleted or a pure virtual function never called.
extern "C" {
void* __dso_handle;

int __cxa_atexit(void (*fn)(void*), void* arg, void*) {
    if (exits.count == maxExitFunctions) return 1;
    exits.functions[exits.count++] = ExitFunction{fn, arg};
    return 0;
}

void __cxa_pure_virtual() {
    exit(255);
}
}

void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

extern "C" int atexit(void (*fn)()) {
    return __cxa_atexit(callPlain, reinterpret_cast<void*>(fn), nullptr);
}

extern "C" [[noreturn]] void exit(int status) {
    while (exits.count > 0) {
        const ExitFunction& f = exits.functions[--exits.count];
        f.fn(f.arg);
    }
    dos::Regs r{static_cast<uint16_t>(0x4C00 | (status & 0xFF)), 0, 0, 0}; // int 21h AH=4Ch
    dos::int21(r);
    __builtin_unreachable();
}

// Static constructors, the command line, main, exit: called by the entry
// code once the stack and .bss are ready.
using Constructor = void (*)();
extern "C" Constructor __init_array_start[], __init_array_end[];

extern "C" [[noreturn]] void dosMain() {
    for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
    int argc = splitCommandTail();
    exit(main(argc, arguments));
}
