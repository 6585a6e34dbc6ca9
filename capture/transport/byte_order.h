// Multi-byte fields: big-endian in module frames and command parameters,
// little-endian in parameter tables, bitmaps, boot-loader packets and the
// simulator's wire.
#pragma once

#include <cstdint>

namespace byteorder {

// The bytes 12 34 (hex) give 0x1234; reading byte by byte lets the field start at an odd address.
inline std::uint16_t Be16(const std::uint8_t *at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }
// The upper half is widened before the shift; as a plain int, a half of 0x8000 or more would not
// fit after moving 16 bits.
inline std::uint32_t Be32(const std::uint8_t *at) { return std::uint32_t{Be16(at)} << 16 | Be16(at + 2); }
inline std::uint16_t Le16(const std::uint8_t *at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t *at) { return Le16(at) | std::uint32_t{Le16(at + 2)} << 16; }

// Only the low 16 bits are stored: 0x12345 is written as 23 45.
inline void PutBe16(std::uint8_t *at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
// The upper half goes first: 0x12345678 becomes 12 34 56 78.
inline void PutBe32(std::uint8_t *at, std::uint32_t value) {
    PutBe16(at, value >> 16);
    PutBe16(at + 2, value & 0xFFFF);
}
inline void PutLe16(std::uint8_t *at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
// The lower half goes first: 0x12345678 becomes 78 56 34 12, which Le32 reads back to the same
// value.
inline void PutLe32(std::uint8_t *at, std::uint32_t value) {
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}

}  // namespace byteorder
