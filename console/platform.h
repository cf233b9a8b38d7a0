// What a console back end supplies under the cell model. The terminal, the
// in-memory (tests) and the DOS back ends each define all of these.
#pragma once

void platformStart();             // once, before the first console operation
void platformShow();              // make the visible screen match `screen`
int platformReadKey();            // wait for a keystroke: ASCII | scan code << 8
int platformKeyReady();           // nonzero when platformReadKey would not wait
unsigned char platformTextMode(); // BIOS text mode number: 7 or 0 to 3
