#include "master_print.h"

#include <cmath>

#include "creases.h"
#include "frequency_map.h"
#include "gabor_bank.h"
#include "orientation_field.h"
#include "random.h"
#include "ridge_growth.h"
#include "skin_texture.h"

namespace fpsynth {
namespace {

// Wide enough for the largest fingertip at the highest pressure, plus the reach
// of elastic distortion.
constexpr int kFieldLeft = -150;
constexpr int kFieldTop = -215;
constexpr int kFieldWidth = 300;
constexpr int kFieldHeight = 450;

constexpr int kGrowthPasses = 24;
constexpr int kGrowthSeeds = 70;

FingerShape DrawShape(std::uint64_t seed, std::uint32_t finger) {
    Random random(seed, finger, 0, Stream::FingerShape);
    FingerShape shape;
    shape.halfWidth = random.Uniform(100.0, 128.0);
    shape.halfHeightAbove = std::fmin(shape.halfWidth * random.Uniform(1.3, 1.5), 185.0);
    shape.halfHeightBelow = shape.halfHeightAbove * random.Uniform(1.1, 1.4);
    shape.exponent = random.Uniform(2.0, 2.6);
    return shape;
}

GrowthPlan PlanGrowth(std::uint64_t seed, std::uint32_t finger, const FingerPattern &pattern) {
    const OrientationField orientation(pattern, seed, finger);
    const FrequencyMap frequency(seed, finger);
    GrowthPlan plan;
    plan.width = kFieldWidth;
    plan.height = kFieldHeight;
    plan.passes = kGrowthPasses;
    plan.kernels.resize(static_cast<std::size_t>(plan.width) * plan.height);
    for (int y = 0; y < plan.height; ++y) {
        for (int x = 0; x < plan.width; ++x) {
            const double fx = x + kFieldLeft, fy = y + kFieldTop;
            plan.kernels[static_cast<std::size_t>(y) * plan.width + x] =
                GaborBank::KernelIndex(orientation.At(fx, fy), frequency.PeriodAt(fx, fy));
        }
    }
    Random random(seed, finger, 0, Stream::GrowthSeeds);
    for (int i = 0; i < kGrowthSeeds; ++i) {
        plan.seeds.push_back({random.Below(plan.width), random.Below(plan.height),
                              static_cast<std::int16_t>(random.Uniform() < 0.5 ? -kRidgeUnit : kRidgeUnit)});
    }
    return plan;
}

}  // namespace

float MasterPrint::RidgeAt(float x, float y) const {
    const float gx = x - static_cast<float>(left), gy = y - static_cast<float>(top);
    if (!(gx >= 0.0f && gy >= 0.0f && gx < static_cast<float>(width - 1) && gy < static_cast<float>(height - 1)))
        return -1.0f;
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    const std::int16_t *p = ridges.data() + static_cast<std::size_t>(iy) * width + ix;
    const float top0 = p[0] + (p[1] - p[0]) * fx;
    const float bottom = p[width] + (p[width + 1] - p[width]) * fx;
    return (top0 + (bottom - top0) * fy) * (1.0f / kRidgeUnit);
}

MasterPrint MakeMaster(std::uint64_t seed, std::uint32_t finger) {
    MasterPrint master;
    master.seed = seed;
    master.finger = finger;
    master.pattern = ChoosePattern(seed, finger);
    master.shape = DrawShape(seed, finger);
    master.left = kFieldLeft;
    master.top = kFieldTop;
    master.width = kFieldWidth;
    master.height = kFieldHeight;
    master.ridges = GrowRidges(PlanGrowth(seed, finger, master.pattern));
    AddSkinTexture(master);
    CarveCreases(master);
    return master;
}

}  // namespace fpsynth
