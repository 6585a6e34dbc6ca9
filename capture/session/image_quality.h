// The quality of a sensor image as the capture loop judges it: the quality byte of the
// feature record the algorithm extracts (scanner type 1, finger code 11).
#pragma once

#include <cstdint>
#include <span>

#include "fingerio/protocol.h"

namespace fingerio::session {

// 0 to 100; 0 when the algorithm cannot start or the extraction fails.
int ImageQuality(std::span<const std::uint8_t, FINGERIO_IMAGE_SIZE> image);

}  // namespace fingerio::session
