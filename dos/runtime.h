// What the DOS program's small run time offers its back ends.
#pragma once

// Runs `fn` at exit, after every function registered later. Returns 0, or
// nonzero when the table is full.
extern "C" int atexit(void (*fn)());

// Runs the exit functions, then ends the program through DOS with `status`
// as its exit code (ERRORLEVEL).
extern "C" [[noreturn]] void exit(int status);
