/*
 * Builds a firmware file in memory: a head of fixed size, then each segment's length, load address
 * and bytes, in the order given. Limits on count and size are left to the caller.
 */
#include "firmware_writer.h"

#include "fingerio/firmware.h"

namespace fptool {
namespace {

// Low byte first on any host: 0x10000200 is stored as 00 02 00 10.
void AppendLe32(std::vector<std::uint8_t> &to, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> FirmwareFile(std::uint32_t entryAddress, std::span<const FirmwareSegment> segments) {
    std::vector<std::uint8_t> file;
    AppendLe32(file, FINGERIO_FIRMWARE_MAGIC);
    AppendLe32(file, entryAddress);
    // Fills the head with zeros after the 8 bytes written so far, so the first segment starts at a
    // fixed offset.
    file.resize(FINGERIO_FIRMWARE_HEAD_SIZE, 0);
    for (const FirmwareSegment &segment : segments) {
        AppendLe32(file, static_cast<std::uint32_t>(segment.program.size()));
        AppendLe32(file, segment.loadAddress);
        file.insert(file.end(), segment.program.begin(), segment.program.end());
    }
    return file;
}

}  // namespace fptool
