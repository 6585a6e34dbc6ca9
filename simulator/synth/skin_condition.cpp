#include "skin_condition.h"

#include "det_math.h"
#include "random.h"

namespace fpsynth {
namespace {

using detmath::SmoothStep;

constexpr double kExtent = 300.0;
constexpr double kPatchCell = 3.5;
constexpr double kEvennessCell = 40.0;
// Contact strength below which ridges start to fade out.
constexpr double kFirmContact = 0.14;

SmoothNoise Field(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, std::uint32_t which,
                  double cell) {
    Random random(seed, finger, impression * 4 + which, Stream::Skin);
    return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, cell);
}

}  // namespace

SkinCondition::SkinCondition(double pressure, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression)
    : thickness_(0.0), softness_(0.0), dryness_(0.0),
      patches_(Field(seed, finger, impression, 1, kPatchCell)),
      evenness_(Field(seed, finger, impression, 2, kEvennessCell)) {
    Random random(seed, finger, impression * 4, Stream::Skin);
    thickness_ = detmath::Clamp(0.3 * (pressure - 1.0) + random.Normal(0.15, 0.35), -0.45, 0.45);
    softness_ = random.Uniform(0.2, 0.45);
    dryness_ = random.Uniform() < 0.6 ? random.Uniform(0.0, 0.25) : random.Uniform(0.25, 0.8);
}

double SkinCondition::Ink(const MasterPrint &master, double x, double y, double contact) const {
    if (contact <= 0.0) return 0.0;
    const double rim = 1.0 - SmoothStep(0.0, kFirmContact, contact);
    const double level = master.RidgeAt(static_cast<float>(x), static_cast<float>(y)) + thickness_ - 1.1 * rim;
    double ink = SmoothStep(-softness_, softness_, level);
    ink *= 1.0 - dryness_ * SmoothStep(0.15, 0.65, patches_.At(x, y));
    return ink * (0.85 + 0.15 * evenness_.At(x, y));
}

}  // namespace fpsynth
