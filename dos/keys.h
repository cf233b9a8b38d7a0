// Keystrokes as the keyboard BIOS reports them, in the program's codes.
#pragma once
#include <stdint.h>

namespace dos {

// int 16h returns ASCII in AL and the scan code in AH. Function, cursor
// and Alt keys come with AL = 0. The enhanced keyboard's grey cursor keys
// carry AL = E0h instead, from the AH=10h read and from some BIOSes even
// to the old AH=00h one, so it is made the 0 of an extended key here. E0h
// with scan code 0 is the character 224 typed with Alt and the keypad,
// and stays.
constexpr uint16_t keystroke(uint16_t ax) {
    if ((ax & 0xFF) == 0xE0 && (ax >> 8) != 0) return ax & 0xFF00;
    return ax;
}

} // namespace dos
