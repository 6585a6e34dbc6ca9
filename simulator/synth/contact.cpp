#include "contact.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

constexpr double kRimCell = 24.0;
constexpr double kMaxRim = 0.08;  // irregularity of the rim, in units of the radius
constexpr double kExtent = 300.0;
constexpr double kPressureSwing = 0.5;  // pressure varies by at most this about 1

}  // namespace

Contact::Contact(const MasterPrint &master, std::uint32_t impression)
    : Contact(master, master.seed, master.finger, impression) {}

Contact::Contact(const MasterPrint &master, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression)
    : shape_(master.shape),
      reach_(master.reach),
      pressure_(1.0),
      roll_(0.0),
      lifted_{},
      rim_([&] {
          Random random(seed, finger, impression, Stream::Contact, 1);
          return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kRimCell);
      }()),
      rimAmplitude_(0.0) {
    Random random(seed, finger, impression, Stream::Contact);
    pressure_ = 1.0 + random.Normal(0.3, kPressureSwing);
    // A wider contact area with more pressure, up to the widest the master allows for.
    shape_ = shape_.Scaled(1.0 + (kMaxContactSpread - 1.0) * (pressure_ - 1.0) / kPressureSwing);
    // Rolling lifts one side: up to about half the strength lost at that edge.
    roll_ = random.Uniform(0.0, 1.0) < 0.6 ? random.Uniform(0.0, 0.25) : random.Uniform(0.25, 0.6);
    const double direction = random.Uniform(0.0, detmath::kTwoPi);
    lifted_ = {detmath::Cos(direction), detmath::Sin(direction)};
    rimAmplitude_ = random.Uniform(0.03, kMaxRim);
}

double Contact::At(double x, double y) const {
    const double towardsLifted = (lifted_.x * x + lifted_.y * y) / shape_.halfWidth;
    const double strength =
        1.0 - shape_.Radius(x, y) - roll_ * std::fmax(0.0, towardsLifted) + rimAmplitude_ * rim_.At(x, y);
    return std::fmin(strength, 1.0 - reach_.Radius(x, y));
}

}  // namespace fpsynth
