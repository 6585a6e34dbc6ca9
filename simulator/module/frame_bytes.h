// Byte helpers of the virtual module's side of the wire: big-endian fields of frames
// and command parameters, little-endian fields of the information page and boot-loader
// packets, and the byte sum of both. The module keeps its own, apart from the
// library's, so that a wrong byte order cannot agree with itself across the wire.
#pragma once

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace fpsim {

inline std::uint16_t Be16(const std::uint8_t *at) { return static_cast<std::uint16_t>((at[0] << 8) | at[1]); }
inline std::uint32_t Be32(const std::uint8_t *at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}
inline std::uint32_t Le32(const std::uint8_t *at) {
    return at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) | (std::uint32_t{at[3]} << 24);
}

inline void PutLe16(std::uint8_t *at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
inline void PutLe32(std::uint8_t *at, std::uint32_t value) {
    PutLe16(at, value & 0xFFFF);
    PutLe16(at + 2, value >> 16);
}
inline void PushBe16(std::vector<std::uint8_t> &out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

inline std::uint32_t SumOf(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

}  // namespace fpsim
