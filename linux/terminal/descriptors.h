// The descriptors the console writes and reads through.
#pragma once

// Descriptors 0 to 2 open before anything else takes one: a closed
// standard input would otherwise become the signalfd or a terminfo file.
// Each closed one is opened on /dev/null, so input closed reads as its
// end. True when standard output was closed: a screen that cannot be
// written.
bool openStandardDescriptors();

// The terminal on standard output once more, as a descriptor of our own
// that never blocks: a terminal that takes no output holds up a poll,
// which our signals cut short, not a write. Standard output itself (1)
// where it cannot be had.
int screenDescriptor();
