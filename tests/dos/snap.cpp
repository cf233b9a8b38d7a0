// SNAP.COM FILE [RR]: writes the screen as it stands to FILE, in the same
// form as WATCH.COM's copies at each key read: mode, columns, cursor column
// and row (from 0), then the active page of text memory, 25 rows: from row
// RR (hex, from 0) on, 0 unless told.
#include "dos/bios.h"
#include "tests/dos/hex.h"

namespace {

constexpr uint16_t biosData = 0x40; // BIOS data area
uint8_t header[4];
uint8_t cells[25 * 80 * 2];

bool write(uint16_t handle, const void* data, uint16_t bytes) {
    dos::Regs r{0x4000, handle, bytes, dos::near(data)}; // int 21h AH=40h: write
    return dos::int21(r) && r.ax == bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    uint8_t mode = dos::peekByte(biosData, 0x49);     // current video mode
    uint16_t columns = dos::peekWord(biosData, 0x4A); // columns on the screen
    uint16_t offset = dos::peekWord(biosData, 0x4E);  // offset of the active page
    uint8_t page = dos::peekByte(biosData, 0x62);     // active page
    uint16_t cursor = dos::peekWord(biosData, static_cast<uint16_t>(0x50 + 2 * page));
    header[0] = mode;
    header[1] = static_cast<uint8_t>(columns);
    header[2] = static_cast<uint8_t>(cursor);
    header[3] = static_cast<uint8_t>(cursor >> 8);
    uint16_t stride = columns; // bytes / 2 from one row to the next
    if (columns > 80) columns = 80;
    uint16_t bytes = static_cast<uint16_t>(25 * columns * 2);
    uint16_t segment = mode == 7 ? 0xB000 : 0xB800;
    if (argc > 2) offset = static_cast<uint16_t>(offset + parseHex(argv[2]) * stride * 2);
    for (uint16_t i = 0; i < bytes; i += 2) {
        uint16_t cell = dos::peekWord(segment, static_cast<uint16_t>(offset + i));
        cells[i] = static_cast<uint8_t>(cell);
        cells[i + 1] = static_cast<uint8_t>(cell >> 8);
    }

    dos::Regs r{0x3C00, 0, 0, dos::near(argv[1])}; // int 21h AH=3Ch: create file
    if (!dos::int21(r)) return 2;
    uint16_t handle = r.ax;
    bool ok = write(handle, header, sizeof header) && write(handle, cells, bytes);
    r = dos::Regs{0x3E00, handle, 0, 0}; // int 21h AH=3Eh: close
    dos::int21(r);
    return ok ? 0 : 3;
}
