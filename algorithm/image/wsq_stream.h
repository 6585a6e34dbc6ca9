// The algorithm's images to and from WSQ streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "record/image_descriptor.h"

namespace ridgematch {

inline constexpr int kWsqCodecFailure = 261;
// The stream's frame holds more pixels than the caller takes; nothing was decoded.
inline constexpr int kWsqFrameTooLarge = 262;

// Compresses `image` (8-bit, 500 ppi, an empty comment) at `bitRate` bits per pixel.
// Returns 0, or kWsqCodecFailure with `stream` empty.
int WriteToWSQStream(const tagFpImage &image, float bitRate, std::vector<std::uint8_t> &stream);

struct DecodedFpImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decompresses a stream whose frame holds at most `maxPixels` pixels. Returns 0,
// kWsqFrameTooLarge, or kWsqCodecFailure with the reason in `error` when one is given.
int ReadWSQStream(std::span<const std::uint8_t> stream, std::size_t maxPixels, DecodedFpImage &image,
                  std::string *error = nullptr);

}  // namespace ridgematch
