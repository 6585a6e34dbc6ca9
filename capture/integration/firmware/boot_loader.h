// The boot loader as an update uses it: the process-wide boot device, the running sum
// of what was written, and the packets sent to it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "integration/firmware/boot_packet.h"

namespace fingerio::firmware {

// One request on the open boot device; the first bytes of its answer go to `answer`.
int Exchange(const BootRequest &request, std::span<const std::uint8_t> data, std::span<std::uint8_t> answer = {});

void ResetCodeECC();
std::uint32_t RunningSum();

// Writes program bytes from their load address on, in write packets; `sent` hears the
// segment's bytes sent so far after each packet. 0 or the failing transfer's result.
using PieceSent = std::function<void(std::size_t sentSoFar)>;
int WriteSegment(std::uint32_t loadAddress, std::span<const std::uint8_t> program, const PieceSent &sent);

// Whether a boot loader enumerates at this moment.
bool BootLoaderPresent();

}  // namespace fingerio::firmware
