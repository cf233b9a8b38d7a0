// What the Windows back ends tell the user on standard error, and what
// they must undo when Ctrl-C or Ctrl-Break ends the program: both kept by
// the console, which runs them once the console is handed back.
#pragma once

// `report` is called once at the program's end, after the console is
// restored. Up to four.
void consoleAtExit(void (*report)());

// `undo` is called when a console event (Ctrl-C, Ctrl-Break, the window
// closed) ends the program, before it ends: a print job is not left half
// done. Up to four.
void consoleOnInterrupt(void (*undo)());

// Words on standard error: through the console as wide characters, or in
// the console's output code page when standard error is a file or pipe.
void consoleSay(const wchar_t* text);
