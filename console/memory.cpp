#include "memory.h"
#include "platform.h"

namespace {

struct {
    int keys[64];          // queued keystrokes
    int head, tail;        // next to read, next free
    int pollsUntilReady;   // looks for a key before keys[head] is ready
    int shows;             // platformShow calls
    bool ranOut;           // a wait found the queue empty
    unsigned char textMode; // what gettextinfo reports
} state;

} // namespace

void memoryReset() {
    state = {};
    state.textMode = 3;
}

void memoryKey(int keystroke) {
    if (state.tail < 64) state.keys[state.tail++] = keystroke;
}

void memoryKeyAfterPolls(int polls, int keystroke) {
    state.pollsUntilReady = polls;
    memoryKey(keystroke);
}

void memorySetTextMode(unsigned char mode) { state.textMode = mode; }
int memoryShows() { return state.shows; }
int memoryKeysLeft() { return state.tail - state.head; }
bool memoryRanOutOfKeys() { return state.ranOut; }

void platformStart() {}
void platformShow() { ++state.shows; }

int platformReadKey() {
    if (state.head == state.tail) {
        state.ranOut = true;
        return 27; // like the end of piped input: Escape, so no test hangs
    }
    state.pollsUntilReady = 0;
    return state.keys[state.head++];
}

int platformKeyReady() {
    if (state.head == state.tail) return 0;
    if (state.pollsUntilReady > 0) {
        --state.pollsUntilReady;
        return 0;
    }
    return 1;
}

unsigned char platformTextMode() { return state.textMode; }
