// Entry of the extraction core: image descriptor in, compressed minutiae record out.
#pragma once

#include <cstdint>

#include "record/feature_record.h"
#include "tables/constant_tables.h"

namespace ridgematch {

struct tagFpImage {
    std::int64_t width;
    std::int64_t height;
    const std::uint8_t *pixels;
};

// Result codes of the extraction core.
inline constexpr int kExtractOk = 0;
inline constexpr int kExtractNoMemory = 257;
inline constexpr int kExtractBadInput = 258;
inline constexpr int kExtractTooFewMinutiae = 259;

// Writes the compressed minutiae record (488 bytes, zeroed by the caller).
// `points` is not read.
int MakeFeatImplA(const tagFpImage *image, std::uint8_t *compressedRecord, ReferencePoints *points);

}  // namespace ridgematch
