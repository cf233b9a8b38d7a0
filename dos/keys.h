// Keystrokes as the keyboard BIOS reports them, in the program's codes.
#pragma once
#include <stdint.h>

namespace dos {

// int 16h returns ASCII in AL and the scan code in AH. Function, cursor
// and Alt keys come with AL = 0. On enhanced keyboards the grey cursor
// keys carry AL = E0h instead; some BIOSes pass that on even to the old
// AH=00h read, so it is made the 0 of an extended key here. E0h with scan
// code 0 is the character 224 typed with Alt and the keypad, and stays.
constexpr uint16_t keystroke(uint16_t ax) {
    if ((ax & 0xFF) == 0xE0 && (ax >> 8) != 0) return ax & 0xFF00;
    return ax;
}

} // namespace dos
