// Packing an image into a compressed image record: the compression ratio steps up
// until the stream fits the record.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "record/image_descriptor.h"

namespace ridgematch {

inline constexpr int kSmallestCompressRatio = 5;
inline constexpr int kLargestCallerRatio = 19;
inline constexpr int kLargestCompressRatio = 20;  // the last ratio tried

// WriteToWSQStream's contract: 0 and a stream, or nonzero.
using StreamEncoder = std::function<int(const tagFpImage &, float bitRate, std::vector<std::uint8_t> &stream)>;

struct ImageRecordHeader {
    std::uint8_t scannerType;
    std::uint8_t enrolResult;
    std::uint8_t fingerCode;
};

// Encodes the 256 x 360 `pixels` at 8 / r bits per pixel for r = ratio .. 20 until a
// stream fits, and builds the record from it. Returns 1; -9 with `message` (200
// bytes) set when encoding fails; -9 with `message` untouched when no ratio fits.
int CompressImageRecord(const ImageRecordHeader &header, const std::uint8_t *pixels, int ratio, std::uint8_t *record,
                        char *message, const StreamEncoder &encode);

}  // namespace ridgematch
