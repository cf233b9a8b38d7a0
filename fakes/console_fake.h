// The in-memory console back end, for tests: keys come from a script, the
// screen is only the cell model.
#pragma once

// Starts over: no keys, colour text mode 3.
void memoryReset();

// Queues a keystroke as the BIOS gives it: ASCII | scan code << 8.
void memoryKey(int keystroke);

// Queues a keystroke that only becomes ready after `polls` further looks
// for a key (kbhit), to stop printing at a chosen row.
void memoryKeyAfterPolls(int polls, int keystroke);

// The text mode gettextinfo reports.
void memorySetTextMode(unsigned char mode);

int memoryShows();    // how often the screen was shown
int memoryKeyWaits(); // how often the program waited for a key
// The screen as it stood at the program's n-th wait for a key (from 0),
// for the first few waits.
const struct Screen& memoryScreenAtKeyWait(int n);
int memoryKeysLeft();      // keystrokes still queued
bool memoryRanOutOfKeys(); // a wait found no key queued (and got Escape)
