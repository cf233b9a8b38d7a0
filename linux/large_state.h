// Where the back ends' large state goes: after all the small state, the C
// library's too, in the section the linker puts after the rest of the
// zeroed data. The small state and the start of the console's then share
// the pages a run touches, each of them a page fault of the run, and the
// buffers that only a fault, a printout or a long control string uses lie
// beyond them, never touched at a terminal. The linker lays it out in link
// order (linux/CMakeLists.txt): the console's state first.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
// GCC's address sanitizer guards no object in a section of the program's
// choosing: there the large state stays where the compiler puts it.
#define LARGE_STATE
#else
#define LARGE_STATE [[gnu::section(".lbss.adaptix")]]
#endif
