#include "record/crc8.h"

namespace {

constexpr unsigned char Crc8Entry(unsigned index, unsigned polynomial) {
    unsigned crc = index;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ polynomial) & 0xFF : (crc << 1) & 0xFF;
    return static_cast<unsigned char>(crc);
}

}  // namespace

// The tables are C arrays because C programs link against them; the macros only
// spell out the 256 computed entries.
#define CRC8_4(p, i) Crc8Entry((i), p), Crc8Entry((i) + 1, p), Crc8Entry((i) + 2, p), Crc8Entry((i) + 3, p)
#define CRC8_16(p, i) CRC8_4(p, i), CRC8_4(p, (i) + 4), CRC8_4(p, (i) + 8), CRC8_4(p, (i) + 12)
#define CRC8_64(p, i) CRC8_16(p, i), CRC8_16(p, (i) + 16), CRC8_16(p, (i) + 32), CRC8_16(p, (i) + 48)
#define CRC8_256(p) CRC8_64(p, 0), CRC8_64(p, 64), CRC8_64(p, 128), CRC8_64(p, 192)

extern "C" {
const unsigned char crctable[256] = {CRC8_256(0xD5u)};
const unsigned char crc_table[256] = {CRC8_256(0x31u)};
}
