/*
 * Decides how dark a point of the finger prints in one impression. The constructor draws the
 * skin's overall state and three noise fields; Ink then shifts the master's ridge value by
 * thickness, pores, rim and moisture, turns it into ink through a soft threshold, and scales that
 * down for dry and faint patches. Ink draws no random numbers, so points can be evaluated in any
 * order.
 */
#include "skin_condition.h"

#include "det_math.h"
#include "random.h"

namespace fpsynth {
namespace {

using detmath::SmoothStep;

constexpr double kExtent = 300.0;
constexpr double kPatchCell = 3.5;
constexpr double kEvennessCell = 40.0;
constexpr double kWetPatchCell = 14.0;
// Contact strength below which ridges start to fade out.
constexpr double kFirmContact = 0.14;

// The constructor passes 1 to 3 as the stream part, keeping the fields apart from its own scalar
// draws on part 0.
SmoothNoise Field(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, std::uint32_t which,
                  double cell) {
    Random random(seed, finger, impression, Stream::SkinCondition, which);
    return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, cell);
}

}  // namespace

SkinCondition::SkinCondition(const FingerHabits &habits, double pressure, std::uint64_t seed, std::uint32_t finger,
                             std::uint32_t impression)
    : thickness_(0.0),
      softness_(0.0),
      dryness_(0.0),
      wetness_(0.0),
      fading_(0.0),
      poreOpening_(0.0),
      strength_(1.0),
      patches_(Field(seed, finger, impression, 1, kPatchCell)),
      evenness_(Field(seed, finger, impression, 2, kEvennessCell)),
      wetPatches_(Field(seed, finger, impression, 3, kWetPatchCell)) {
    Random random(seed, finger, impression, Stream::SkinCondition);
    // Pressure 1 is neutral; 1.4 adds 0.18 before the random part, which is clipped to 0.3 either
    // way.
    thickness_ = detmath::Clamp(0.45 * (pressure - 1.0) + random.Normal(0.15, 0.3), -0.6, 0.6);
    softness_ = random.Uniform(0.2, 0.45);
    dryness_ = random.Uniform() < 0.6 ? random.Uniform(0.0, 0.25) : random.Uniform(0.25, 0.6);
    wetness_ = random.Uniform() < 0.75 ? 0.0 : random.Uniform(0.2, 0.6);
    fading_ = random.Uniform(0.0, 0.35);
    poreOpening_ = random.Uniform(0.6, 1.6);
    // Some impressions are poor: very dry or very moist skin, and faint patches.
    if (random.Uniform() < habits.poorShare) {
        // A poor impression overrides the ordinary draws above, so this block must follow them.
        // The moist case leaves dryness and strength as they were.
        if (random.Uniform() < 0.5) {
            dryness_ = random.Uniform(0.55, 0.9);
            poreOpening_ = random.Uniform(1.6, 2.4);
            strength_ = random.Uniform(0.4, 0.75);
        } else {
            wetness_ = random.Uniform(0.6, 1.0);
        }
        fading_ = random.Uniform(0.4, 0.75);
    }
}

double SkinCondition::Ink(const MasterPrint &master, double x, double y, double contact) const {
    if (contact <= 0.0) return 0.0;
    // At contact 0.07, half of kFirmContact, rim is 0.5 and the level drops by 0.55, so ridges
    // thin out before they vanish.
    const double rim = 1.0 - SmoothStep(0.0, kFirmContact, contact);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const double level = master.RidgeAt(fx, fy) - poreOpening_ * master.PoreAt(fx, fy) + thickness_ - 1.1 * rim;
    const double wet = wetness_ * SmoothStep(0.1, 0.7, wetPatches_.At(x, y));
    // A level of 0 gives half ink; with softness 0.2, ink is none at -0.2 and full at 0.2.
    // Moisture is added before this threshold, so it can fill valleys, while dryness acts after it
    // and can only lighten.
    double ink = SmoothStep(-softness_, softness_, level + wet);
    ink *= 1.0 - dryness_ * SmoothStep(0.15, 0.65, patches_.At(x, y));
    return strength_ * ink * (1.0 - fading_ * SmoothStep(-0.2, 0.8, evenness_.At(x, y)));
}

}  // namespace fpsynth
