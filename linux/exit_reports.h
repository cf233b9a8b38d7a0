// What the Linux back ends tell the user on standard error, once the
// terminal is handed back (why the printer was not ready, say): written
// then, after the last screen, where the shell's prompt follows it.
#pragma once

// `report` is called once at the program's end, after the terminal is
// restored: at its exit, when the screen could not be written, and when a
// signal ends it (before the signal acts). Up to four.
void terminalAtExit(void (*report)());
