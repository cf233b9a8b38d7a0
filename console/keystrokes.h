// Keystrokes as the PC keyboard BIOS gives them, and as every console back
// end hands them to the program: ASCII | scan code << 8, with ASCII 0 for an
// extended key (cursor, editing, function and Alt keys).
#pragma once

// An extended key: ASCII 0, the key's scan code above it.
constexpr int scanCodeKey(int scanCode) {
    return scanCode << 8;
}

enum : int {
    keyBackspace = 8,
    keyEnter = 13,
    keyEscape = 27,
    keyCtrlAt = scanCodeKey(3), // Ctrl-@: no ASCII of its own
    keyShiftTab = scanCodeKey(15),
    keyAltQ = scanCodeKey(16), // the letter rows follow: Q to P, A to L, Z to M
    keyF1 = scanCodeKey(59),
    keyF2 = scanCodeKey(60),
    keyF3 = scanCodeKey(61),
    keyF4 = scanCodeKey(62),
    keyF5 = scanCodeKey(63),
    keyF6 = scanCodeKey(64),
    keyF7 = scanCodeKey(65),
    keyF8 = scanCodeKey(66),
    keyF9 = scanCodeKey(67),
    keyF10 = scanCodeKey(68),
    keyHome = scanCodeKey(71),
    keyUp = scanCodeKey(72),
    keyPgUp = scanCodeKey(73),
    keyLeft = scanCodeKey(75),
    keyRight = scanCodeKey(77),
    keyEnd = scanCodeKey(79),
    keyDown = scanCodeKey(80),
    keyPgDn = scanCodeKey(81),
    keyInsert = scanCodeKey(82),
    keyDelete = scanCodeKey(83),
    keyAlt1 = scanCodeKey(120), // Alt-2 to Alt-9 follow
    keyAlt0 = scanCodeKey(129),
    keyF11 = scanCodeKey(133),
    keyF12 = scanCodeKey(134),
};

// Function key n, 1 to 12: F11 and F12 came later and sit apart from F1 to F10.
constexpr int functionKey(int n) {
    return n <= 10 ? keyF1 + scanCodeKey(n - 1) : keyF11 + scanCodeKey(n - 11);
}
