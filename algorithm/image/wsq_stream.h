// The algorithm's images to and from WSQ streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "record/image_descriptor.h"

namespace ridgematch {

inline constexpr int kWsqCodecFailure = 261;

// Compresses `image` (8-bit, 500 ppi, an empty comment) at `bitRate` bits per pixel.
// Returns 0, or kWsqCodecFailure with `stream` empty.
int WriteToWSQStream(const tagFpImage &image, float bitRate, std::vector<std::uint8_t> &stream);

struct DecodedFpImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decompresses a stream. Returns 0, or kWsqCodecFailure with the reason in `error`
// when one is given.
int ReadWSQStream(std::span<const std::uint8_t> stream, DecodedFpImage &image, std::string *error = nullptr);

}  // namespace ridgematch
