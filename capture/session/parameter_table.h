// The module's parameter table: the first 128 bytes of its information page,
// little-endian, closed by a check word.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fingerio::session {

inline constexpr std::size_t kParameterTableSize = 128;

struct ParameterTable {
    int uartMode = 0;  // serial protocol: 0 none, 1 KMB, 2 the maker's own
    int dataSize = 0;  // template-library size code
    int securLevel = 0;
    std::uint32_t deviceAddr = 0;
    int pktSize = 0;   // packet-size code
    int baudRate = 0;  // rate / 9600
    std::string productSn, swVersion, manufacture, sensorName, cpuName, chipSn;
    std::uint16_t paraBcc = 0;
};

ParameterTable ParseParameterTable(std::span<const std::uint8_t, kParameterTableSize> table);

// The check word over the 62 words before it.
std::uint16_t CheckWord(std::span<const std::uint8_t, kParameterTableSize> table);

struct Descriptions {
    std::string chinese, english;
};
Descriptions Describe(const ParameterTable &table);

}  // namespace fingerio::session
