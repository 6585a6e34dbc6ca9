// CRC-8 check byte of feature records, compressed image records and templates:
// polynomial 0xD5, initial 0, most significant bit first, no final XOR (CRC-8/DVB-S2).
#pragma once

#include <cstdint>
#include <span>

#include "ridgematch.h"  // crctable and crc_table, exported with the library

namespace ridgematch {

using Crc8 = std::uint8_t;

inline Crc8 CRC8_InitChecksum() { return 0; }
inline Crc8 CRC8_Update(Crc8 crc, std::uint8_t byte) { return crctable[crc ^ byte]; }
inline Crc8 CRC8_UpdateChecksum(Crc8 crc, std::span<const std::uint8_t> data) {
    for (std::uint8_t byte : data) crc = CRC8_Update(crc, byte);
    return crc;
}
inline Crc8 CRC8_FinishChecksum(Crc8 crc) { return crc; }
inline Crc8 CRC8_BlockChecksum(std::span<const std::uint8_t> data) {
    return CRC8_FinishChecksum(CRC8_UpdateChecksum(CRC8_InitChecksum(), data));
}

}  // namespace ridgematch
