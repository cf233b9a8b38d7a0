#include "fakes/console_fake.h"
#include "console/keystrokes.h"
#include "console/platform.h"
#include "console/screen.h"

namespace {

struct {
    int keys[64];           // queued keystrokes
    int polls[64];          // looks for a key before each one is ready
    int head, tail;         // next to read, next free
    int shows;              // platformShow calls
    bool ranOut;            // a wait found the queue empty
    unsigned char textMode; // what gettextinfo reports
    int keyWaits;           // platformReadKey calls
    Screen atKeyWait[4];    // the screen at the first key waits
} state;

} // namespace

void memoryReset() {
    state = {};
    state.textMode = 3;
}

void memoryKeyAfterPolls(int polls, int keystroke) {
    if (state.tail == 64) return;
    state.polls[state.tail] = polls;
    state.keys[state.tail++] = keystroke;
}

void memoryKey(int keystroke) {
    memoryKeyAfterPolls(0, keystroke);
}

void memorySetTextMode(unsigned char mode) {
    state.textMode = mode;
}
int memoryShows() {
    return state.shows;
}
int memoryKeyWaits() {
    return state.keyWaits;
}
const Screen& memoryScreenAtKeyWait(int n) {
    return state.atKeyWait[n];
}
int memoryKeysLeft() {
    return state.tail - state.head;
}
bool memoryRanOutOfKeys() {
    return state.ranOut;
}

void platformStart() {}
void platformShow() {
    ++state.shows;
}

int platformReadKey() {
    if (state.keyWaits < 4) state.atKeyWait[state.keyWaits] = screen;
    ++state.keyWaits;
    if (state.head == state.tail) {
        state.ranOut = true;
        return keyEscape; // like the end of piped input: Escape, so no test hangs
    }
    return state.keys[state.head++]; // a wait takes the key however long it takes
}

int platformKeyReady() {
    if (state.head == state.tail) return 0;
    if (state.polls[state.head] > 0) {
        --state.polls[state.head];
        return 0;
    }
    return 1;
}

unsigned char platformTextMode() {
    return state.textMode;
}
