// The faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP),
// raised by the program's own instructions or sent as if they were: the
// program cannot carry on after one, so it cannot wait for the program's
// own flow as the other signals do. Its handler puts the terminal back
// itself, at once, with only calls that are safe in a handler.
#pragma once

// `onFault` handles every fault, once, on a stack of its own, so that a
// stack overflow still gets the terminal back. A fault that came ignored
// (sent, not raised) stays ignored.
void catchFaults(void (*onFault)(int));

// From the handler: `bytes` to `fd`, unless the write is held up for `ms`.
void writeWithin(int fd, const char* bytes, int n, int ms);
// From the handler, once the terminal is put back: the fault's own action.
void actAsFault(int sig);
