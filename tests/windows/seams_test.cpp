// The Windows back ends through their seams, run under Wine in a console:
// key records as Windows gives them for each PC keystroke, written into the
// console's input (WriteConsoleInputW) and read back through
// platformReadKey; and the adapter decision on lists of display devices of
// our own. Writes what it found to the file named by its argument; exits 0
// when every case held. With the argument "crash" it starts the console
// and then crashes, as a fault in the program would.
#include "console/keystrokes.h"
#include "console/platform.h"
#include "report/detect.h"
#include "windows/detect_windows.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace {

// Opened by main before any test runs, so the tests write to it unchecked.
FILE* out;
// Each case that fails adds one; the total gives the report's last line and decides the exit
// status.
int failures;

// One keystroke as the fields of a console key record. A table entry may leave out the last
// members: {'X', 0x2D, 'x', 0, 3} is one key with a repeat count of 3 and, since `up` stays false,
// both its press and its release.
struct Key {
    WORD vk, scan;
    WCHAR ch;
    DWORD state;
    WORD repeat = 1;
    bool up = false; // a key-up record alone
};

// A list shorter than four must write its -1, because the entries left out are 0 and would count
// as keystrokes. A full list of four needs none, and {-1} alone means that the records must give
// no keystroke.
struct KeyCase {
    const char* name;
    Key keys[4];
    int count;
    int expected[4]; // PC keystrokes, -1 ends
};

constexpr DWORD ctrl = LEFT_CTRL_PRESSED, alt = LEFT_ALT_PRESSED, shift = SHIFT_PRESSED,
                grey = ENHANCED_KEY;

// Each PC keystroke the terminal's key tests cover, as Windows' console
// reports the key that gives it.
const KeyCase keyCases[] = {
    {"letter", {{'A', 0x1E, 'a', 0}}, 1, {'a', -1}},
    {"shifted letter after Shift alone",
     {{VK_SHIFT, 0x2A, 0, shift}, {'A', 0x1E, 'A', shift}},
     2,
     {'A', -1}},
    {"Enter", {{VK_RETURN, 0x1C, '\r', 0}}, 1, {keyEnter, -1}},
    {"Backspace", {{VK_BACK, 0x0E, 8, 0}}, 1, {keyBackspace, -1}},
    {"Escape", {{VK_ESCAPE, 0x01, 27, 0}}, 1, {keyEscape, -1}},
    {"Escape with no character", {{VK_ESCAPE, 0x01, 0, 0}}, 1, {keyEscape, -1}},
    {"Ctrl-A", {{'A', 0x1E, 1, ctrl}}, 1, {1, -1}},
    {"Ctrl-@", {{'2', 0x03, 0, ctrl | shift}}, 1, {keyCtrlAt, -1}},
    {"Shift-Tab", {{VK_TAB, 0x0F, '\t', shift}}, 1, {keyShiftTab, -1}},
    {"Alt-Q", {{'Q', 0x10, 'q', alt}}, 1, {keyAltQ, -1}},
    {"Alt-M", {{'M', 0x32, 'm', alt}}, 1, {scanCodeKey(50), -1}},
    {"Alt-1 and Alt-0", {{'1', 0x02, '1', alt}, {'0', 0x0B, '0', alt}}, 2, {keyAlt1, keyAlt0, -1}},
    {"Alt and the key where QWERTY has Q, on AZERTY", {{'A', 0x10, 'a', alt}}, 1, {keyAltQ, -1}},
    {"Alt-1 on AZERTY, whose digit row types &", {{'1', 0x02, '&', alt}}, 1, {keyAlt1, -1}},
    {"Alt-X with no scan code", {{'X', 0, 'x', alt}}, 1, {scanCodeKey(45), -1}},
    {"AltGr types its character", {{'Q', 0x10, '@', RIGHT_ALT_PRESSED | ctrl}}, 1, {'@', -1}},
    {"grey arrows",
     {{VK_UP, 0x48, 0, grey},
      {VK_DOWN, 0x50, 0, grey},
      {VK_LEFT, 0x4B, 0, grey},
      {VK_RIGHT, 0x4D, 0, grey}},
     4,
     {keyUp, keyDown, keyLeft, keyRight}},
    {"grey Home End PgUp PgDn",
     {{VK_HOME, 0x47, 0, grey},
      {VK_END, 0x4F, 0, grey},
      {VK_PRIOR, 0x49, 0, grey},
      {VK_NEXT, 0x51, 0, grey}},
     4,
     {keyHome, keyEnd, keyPgUp, keyPgDn}},
    {"grey Insert Delete",
     {{VK_INSERT, 0x52, 0, grey}, {VK_DELETE, 0x53, 0, grey}},
     2,
     {keyInsert, keyDelete, -1}},
    {"number pad Home, Num Lock off", {{VK_HOME, 0x47, 0, 0}}, 1, {keyHome, -1}},
    {"number pad 7, Num Lock on", {{VK_NUMPAD7, 0x47, '7', NUMLOCK_ON}}, 1, {'7', -1}},
    {"Ctrl-Up", {{VK_UP, 0x48, 0, grey | ctrl}}, 1, {keyUp, -1}},
    {"F1 F10 F11 F12",
     {{VK_F1, 0x3B, 0, 0}, {VK_F10, 0x44, 0, 0}, {VK_F11, 0x57, 0, 0}, {VK_F12, 0x58, 0, 0}},
     4,
     {keyF1, keyF10, keyF11, keyF12}},
    {"Shift-F5", {{VK_F5, 0x3F, 0, shift}}, 1, {keyF5, -1}},
    {"e acute in code page 437", {{VK_OEM_7, 0x28, 0x00E9, 0}}, 1, {0x82, -1}},
    {"a character code page 437 lacks", {{'E', 0x12, 0x20AC, RIGHT_ALT_PRESSED | ctrl}}, 1, {-1}},
    {"a letter code page 437 has only as a best fit", {{'A', 0x1E, 0x0101, 0}}, 1, {-1}},
    {"a repeated key", {{'X', 0x2D, 'x', 0, 3}}, 1, {'x', 'x', 'x', -1}},
    {"a key-up alone", {{'X', 0x2D, 'x', 0, 1, true}}, 1, {-1}},
};

// The release carries the same character, state and repeat count as the press, so only bKeyDown
// tells the reader which of the two it has.
INPUT_RECORD record(const Key& k, bool down) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = k.repeat;
    r.Event.KeyEvent.wVirtualKeyCode = k.vk;
    r.Event.KeyEvent.wVirtualScanCode = k.scan;
    r.Event.KeyEvent.uChar.UnicodeChar = k.ch;
    r.Event.KeyEvent.dwControlKeyState = k.state;
    return r;
}

// Puts all the records of a case into the console's input before reading any, then reads keys
// until the sentinel's 'z'. The sentinel also gives a case that expects nothing a key to stop at,
// where the read would otherwise wait for input. No case may therefore expect 'z' itself.
void testKeys(HANDLE input) {
    // A key that ends every case: what comes before it must be read whole.
    const Key sentinel{'Z', 0x2C, 'z', 0};
    for (const KeyCase& c : keyCases) {
        // Room for the largest case: four keys of two records each and the sentinel's two make 10.
        INPUT_RECORD records[12];
        DWORD n = 0;
        for (int i = 0; i < c.count; ++i) {
            // A key marked `up` gets its release record only, which must not be read as a
            // keystroke.
            if (!c.keys[i].up) records[n++] = record(c.keys[i], true);
            records[n++] = record(c.keys[i], false);
        }
        records[n++] = record(sentinel, true);
        records[n++] = record(sentinel, false);
        DWORD written = 0;
        // After a failed or partial write the sentinel may not be in the input, so the case is
        // counted as failed and its reading is skipped.
        if (!WriteConsoleInputW(input, records, n, &written) || written != n) {
            fprintf(out, "FAIL keys %s: WriteConsoleInputW wrote %lu of %lu\n", c.name, written, n);
            ++failures;
            continue;
        }
        int got[8], count = 0;
        // The count is tested before the read, so a full array stops the loop without taking
        // another key. For the repeated key, got becomes 'x', 'x', 'x' and the 'z' ends the loop
        // with count at 3.
        for (int key; count < 8 && (key = platformReadKey()) != 'z';) got[count++] = key;
        // The sentinel's release was written after its press, so this also checks that a release
        // still waiting is not reported as a key.
        bool leftOver = platformKeyReady();
        int expectedCount = 0;
        while (expectedCount < 4 && c.expected[expectedCount] != -1) ++expectedCount;
        // Equal counts come first: they keep the comparison below within the four entries of
        // `expected`, though `got` may hold up to eight.
        bool same = count == expectedCount && !leftOver;
        for (int i = 0; same && i < count; ++i) same = got[i] == c.expected[i];
        fprintf(out, "%s keys %s:", same ? "ok" : "FAIL", c.name);
        for (int i = 0; i < count; ++i) fprintf(out, " %04x", got[i]);
        if (!same) {
            fprintf(out, " (expected");
            for (int i = 0; i < expectedCount; ++i) fprintf(out, " %04x", c.expected[i]);
            fprintf(out, ")%s", leftOver ? ", a key left over" : "");
        }
        fprintf(out, "\n");
        failures += !same;
    }
}

// A list of display devices of our own, by their state flags.
const unsigned long* fakeList;
unsigned fakeCount;

// Has the form detectgraphFrom takes for its source of devices. An index past the list gives false
// and leaves *flags alone; with a count of 0 that is so from the first call.
bool fakeDevices(unsigned index, unsigned long* flags) {
    if (index >= fakeCount) return false;
    *flags = fakeList[index];
    return true;
}

// The count is needed beside the flags because 0 is a real entry, a device that is not attached,
// and so cannot mark the list's end.
struct DetectCase {
    const char* name;
    unsigned long flags[3];
    unsigned count;
    int16_t driver, mode;
};

constexpr unsigned long attached = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP,
                        primary = DISPLAY_DEVICE_PRIMARY_DEVICE,
                        mirror = DISPLAY_DEVICE_MIRRORING_DRIVER;

const DetectCase detectCases[] = {
    {"no display device", {}, 0, noGraphicsAdapter, 0},
    {"one attached, primary", {attached | primary}, 1, vgaDriver, 2},
    {"one, not attached", {0}, 1, noGraphicsAdapter, 0},
    {"a mirroring driver alone", {attached | mirror}, 1, noGraphicsAdapter, 0},
    {"the attached one after others", {0, attached | mirror, attached}, 3, vgaDriver, 2},
};

void testDetection() {
    for (const DetectCase& c : detectCases) {
        // fakeDevices takes no list of its own, so both globals must be set before each
        // detectgraphFrom call. The pointer goes into the constant table, which outlives the call.
        fakeList = c.flags;
        fakeCount = c.count;
        // The table expects mode 0 or 2, so a mode that is never written stays 99 and fails the
        // case.
        int16_t driver = 99, mode = 99;
        detectgraphFrom(fakeDevices, &driver, &mode);
        bool same = driver == c.driver && mode == c.mode;
        fprintf(out, "%s detect %s: %d %d", same ? "ok" : "FAIL", c.name, driver, mode);
        if (!same) fprintf(out, " (expected %d %d)", c.driver, c.mode);
        fprintf(out, "\n");
        failures += !same;
    }
    // The result depends on the machine, so it is printed as "info" and never counted as a
    // failure.
    int16_t driver = 99, mode = 99;
    detectgraph(&driver, &mode); // this machine's, for the record
    fprintf(out, "info detect this machine: %d %d\n", driver, mode);
}

} // namespace

int main(int argc, char** argv) {
    // Tested before the argument is used as a file name, so this run opens no report. The write
    // through the null pointer is volatile so that the compiler does not drop a store whose value
    // nobody reads.
    if (argc == 2 && strcmp(argv[1], "crash") == 0) {
        platformStart();
        platformShow();
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
    // Binary mode keeps each line end a bare \n; the Linux test looks for "\n0 failed\n", which
    // \r\n would not match.
    if (argc != 2 || !(out = fopen(argv[1], "wb"))) return 2;
    platformStart();
    // CONIN$ names the console's own input even when standard input is redirected. Write access is
    // what lets testKeys put records into it.
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing console counts as one failure, but the detection cases still run, since their
    // lists come from memory.
    if (input == INVALID_HANDLE_VALUE) {
        fprintf(out, "FAIL no console input\n");
        ++failures;
    } else {
        testKeys(input);
    }
    testDetection();
    fprintf(out, "%d failed\n", failures);
    fclose(out);
    return failures ? 1 : 0;
}
