// Whether LPT1 can take the form, from what the printer BIOS says of it.
#pragma once
#include <stdint.h>

namespace dos {

// The status byte of int 17h AH=02h: bit 0 time-out, bit 3 I/O error,
// bit 4 selected (on line), bit 5 out of paper, bit 6 acknowledge, bit 7
// not busy. A printer that is switched off or has no cable shows as not
// selected or as an error; busy alone is fine, it takes the data when it
// is done.
constexpr bool printerCanTakeData(uint8_t status) {
    constexpr uint8_t timeOut = 0x01, ioError = 0x08, selected = 0x10, outOfPaper = 0x20;
    return !(status & (timeOut | ioError | outOfPaper)) && (status & selected);
}

} // namespace dos
