// Grows a ridge pattern from a few random seeds by iterated oriented filtering:
// every pass filters the image with the kernel of each pixel's ridge direction and
// period and saturates the result, so ridges spread out from the seeds, follow the
// orientation field and settle at the local period. Where two growing fronts meet
// out of step, or the period changes, ridges end or fork: the minutiae.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fpsynth {

// Ridge values in fixed point: kRidgeUnit is the crest of a ridge, -kRidgeUnit
// the middle of a valley.
inline constexpr int kRidgeUnit = 1024;

struct GrowthSeed {
    int x = 0;
    int y = 0;
    std::int16_t value = 0;
};

// The columns [begin, end) of one row where ridges grow.
struct RowSpan {
    int begin = 0;
    int end = 0;
};

struct GrowthPlan {
    int width = 0;
    int height = 0;
    std::vector<RowSpan> spans;          // one per row; elsewhere the field stays 0
    std::vector<std::uint16_t> kernels;  // GaborBank index per pixel, row by row
    std::vector<GrowthSeed> seeds;
    int passes = 0;
};

// Returns the grown pattern, width x height values row by row: a smooth band-pass
// field, about +-kRidgeUnit, positive on ridges.
std::vector<std::int16_t> GrowRidges(const GrowthPlan &plan);

}  // namespace fpsynth
