// The boot loader's packets (EF 01, command, parameter, data length, data, then the
// low 16 bits of the byte sum of all that; fields little-endian) and the requests of an
// update with the answer bytes each keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fingerio::firmware {

struct BootRequest {
    std::uint8_t command;
    std::uint8_t parameter;
    int answerSize;  // bytes of the answer report kept
};

inline constexpr BootRequest kReadIdentity{4, 0, 128};
inline constexpr BootRequest kStartProgram{2, 1, 64};
inline constexpr BootRequest kWritePiece{2, 2, 64};
inline constexpr BootRequest kFinishWithSum{2, 8, 40};

inline constexpr std::size_t kPacketHead = 6;      // header, command, parameter, length
inline constexpr std::size_t kPacketOverhead = 8;  // the head and the checksum
inline constexpr std::size_t kMaxDataLength = 0xFFFF;

// The packet of a request; data must not be longer than kMaxDataLength.
std::vector<std::uint8_t> BuildPacket(const BootRequest &request, std::span<const std::uint8_t> data);

}  // namespace fingerio::firmware
