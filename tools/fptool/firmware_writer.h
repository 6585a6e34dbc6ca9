// Firmware files for the boot loader (fingerio/firmware.h): the magic, the entry
// address, an unused byte and the segments, each with its length and load address.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fptool {

struct FirmwareSegment {
    std::uint32_t loadAddress;
    std::vector<std::uint8_t> program;
};

// Writes as many segments as it is given, also more than a boot loader takes, so that
// tests can make such files.
std::vector<std::uint8_t> FirmwareFile(std::uint32_t entryAddress, std::span<const FirmwareSegment> segments);

}  // namespace fptool
