#include "ridge_growth.h"

#include <algorithm>

#include "gabor_bank.h"

namespace fpsynth {
namespace {

constexpr int R = GaborBank::kRadius;
// Saturation turns the filtered pattern into near-binary ridges, which makes the
// growth settle instead of fading or drifting.
constexpr int kGrowthGain = 3;

// Working image with a zero border wide enough for every kernel tap.
class PaddedImage {
public:
    PaddedImage(int width, int height)
        : stride_(width + 2 * R + GaborBank::kColumns),
          pixels_(static_cast<std::size_t>(stride_) * (height + 2 * R), 0) {}

    std::int16_t *Row(int y) { return pixels_.data() + static_cast<std::size_t>(y + R) * stride_ + R; }
    const std::int16_t *Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y + R) * stride_ + R; }
    int Stride() const { return stride_; }

private:
    int stride_;
    std::vector<std::int16_t> pixels_;
};

// Kernel response at one pixel, exact in 32-bit integers: 240 taps of at most
// 2^15 times 2^11 stay far below 2^31.
inline std::int32_t Respond(const std::int16_t *centre, int stride, const std::int16_t *kernel) {
    std::int32_t sum = 0;
    const std::int16_t *row = centre - R * stride - R;
    for (int r = 0; r < GaborBank::kRows; ++r, row += stride, kernel += GaborBank::kColumns) {
        std::int32_t rowSum = 0;
        // Kept as a loop for the vectoriser: fully unrolled (as -O3 would) it is
        // left scalar and growth runs five times slower.
#pragma GCC unroll 1
        for (int c = 0; c < GaborBank::kColumns; ++c) rowSum += static_cast<std::int32_t>(kernel[c]) * row[c];
        sum += rowSum;
    }
    return sum;
}

void FilterPass(const GrowthPlan &plan, const PaddedImage &in, PaddedImage &out, int gain, int limit) {
    const GaborBank &bank = GaborBank::Instance();
    for (int y = 0; y < plan.height; ++y) {
        const std::int16_t *src = in.Row(y);
        std::int16_t *dst = out.Row(y);
        const std::uint16_t *kernels = plan.kernels.data() + static_cast<std::size_t>(y) * plan.width;
        for (int x = plan.spans[y].begin; x < plan.spans[y].end; ++x) {
            const std::int32_t response = Respond(src + x, in.Stride(), bank.Kernel(kernels[x]).data());
            const std::int32_t v = (response >> GaborBank::kShift) * gain;
            dst[x] = static_cast<std::int16_t>(std::clamp(v, -limit, limit));
        }
    }
}

}  // namespace

std::vector<std::int16_t> GrowRidges(const GrowthPlan &plan) {
    PaddedImage a(plan.width, plan.height), b(plan.width, plan.height);
    for (const GrowthSeed &s : plan.seeds)
        if (s.x >= 0 && s.x < plan.width && s.y >= 0 && s.y < plan.height) a.Row(s.y)[s.x] = s.value;
    for (int pass = 0; pass < plan.passes; ++pass) {
        FilterPass(plan, a, b, kGrowthGain, kRidgeUnit);
        std::swap(a, b);
    }
    // A last linear pass rounds the saturated ridges into a smooth profile, so
    // that pressure can later thicken or thin them by moving a threshold.
    FilterPass(plan, a, b, 1, 2 * kRidgeUnit);
    std::vector<std::int16_t> field(static_cast<std::size_t>(plan.width) * plan.height);
    for (int y = 0; y < plan.height; ++y)
        std::copy_n(b.Row(y), plan.width, field.begin() + static_cast<std::ptrdiff_t>(y) * plan.width);
    return field;
}

}  // namespace fpsynth
