// Constant tables of the extraction stages. Each is defined beside the stage that
// owns its rule, mostly computed by the compiler from that rule; the constant
// table block (tables/constant_tables.h) points at all of them.
#pragma once

#include <cstdint>

#include "extract/image_geometry.h"

namespace ridgematch {

// Contrast stretch without division: for every width w = 1..255 and 0 <= d < w,
// (d * multiplier[w]) >> kShift == floor(d * 255 / w).
struct ContrastStretchTable {
    static constexpr int kShift = 16;
    std::int32_t multiplier[256];
};

// Smoothing along the ridges: per orientation a centre weight and up to 7 taps,
// each applied at +(dx, dy) and -(dx, dy); centre + 2 * taps = 256.
struct LineKernel {
    struct Tap {
        std::int8_t weight, dx, dy;
        std::int16_t offset;  // dy * image width + dx
    };
    std::int16_t centre;
    std::int8_t tapCount;
    Tap taps[7];
};
struct LineKernelTable {
    LineKernel rows[kOrientations];
};

// Ridge enhancement: 4 banks (by ridge distance) of 40 rows (by orientation, 4.5
// degrees apart) of 5 taps applied at +(dx, dy) and -(dx, dy); the first tap runs
// along the ridge, the others across it.
struct EnhancementKernelTable {
    struct Tap {
        std::int16_t weight;
        std::int8_t dx, dy;
        std::int16_t offset;  // dy * image width + dx
    };
    static constexpr int kBanks = 4;
    static constexpr int kRows = 40;
    static constexpr int kTaps = 5;
    Tap taps[kBanks][kRows][kTaps];
    std::int32_t rowOfOrientation[kOrientations];
};

// Ridge distance: the sample offsets along the ridge normal for each orientation
// (k = 1..12 at index k - 1), the pixel distance between samples (128 = 1 pixel)
// and the rounded sub-steps T(s, d) = min(2, floor(4d / s + 0.5)).
struct RidgeDistanceTables {
    static constexpr int kSamples = 12;
    struct Offset {
        std::int8_t dx, dy;
    };
    Offset offsets[kOrientations][kSamples];
    std::int32_t sampleScale[kOrientations];
    std::uint8_t subStep[64][32];
};

extern const ContrastStretchTable kContrastStretch;
extern const LineKernelTable kLineKernels;
extern const EnhancementKernelTable kEnhancementKernels;
extern const RidgeDistanceTables kRidgeDistanceTables;

}  // namespace ridgematch
