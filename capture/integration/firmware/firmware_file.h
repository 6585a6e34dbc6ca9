// The firmware file: read with a bound, and checked before anything of it is sent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fingerio/firmware.h"

namespace fingerio::firmware {

// What the file holds: its entry address, its segments (at most 16) and what is wrong.
FirmwareFileInfo Inspect(std::span<const std::uint8_t> image);

// The program bytes of a segment that Inspect found.
std::span<const std::uint8_t> ProgramOf(std::span<const std::uint8_t> image, const FirmwareSegmentInfo &segment);
// The 4 bytes of the entry address as stored.
std::span<const std::uint8_t> EntryOf(std::span<const std::uint8_t> image);

// The file, up to one byte more than the largest that Inspect takes; nothing when it
// cannot be read.
std::optional<std::vector<std::uint8_t>> LoadFile(const char *path);

}  // namespace fingerio::firmware
