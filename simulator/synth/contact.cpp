#include "contact.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

constexpr double kRimCell = 24.0;
constexpr double kExtent = 300.0;

// |t|^e for e >= 1.
double Power(double t, double e) {
    t = std::fabs(t);
    return t < 1e-12 ? 0.0 : detmath::Exp(e * detmath::Log(t));
}

}  // namespace

Contact::Contact(const FingerShape &shape, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression)
    : shape_(shape), pressure_(1.0), tilt_{},
      rim_([&] {
          Random random(seed, finger, impression * 2 + 1, Stream::Contact);
          return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kRimCell);
      }()),
      rimAmplitude_(0.0) {
    Random random(seed, finger, impression * 2, Stream::Contact);
    pressure_ = detmath::Clamp(1.0 + random.Normal(0.25, 0.5), 0.5, 1.5);
    const double scale = 0.88 + 0.12 * pressure_;
    shape_.halfWidth *= scale;
    shape_.halfHeightAbove *= scale;
    shape_.halfHeightBelow *= scale;
    // Rolling: up to about half the strength lost across the finger's width.
    const double roll = random.Uniform(0.0, 1.0) < 0.6 ? random.Uniform(0.0, 0.25) : random.Uniform(0.25, 0.6);
    const double direction = random.Uniform(0.0, detmath::kTwoPi);
    tilt_ = {roll * detmath::Cos(direction) / shape_.halfWidth, roll * detmath::Sin(direction) / shape_.halfWidth};
    rimAmplitude_ = random.Uniform(0.03, 0.08);
}

double Contact::At(double x, double y) const {
    const double halfHeight = y < 0.0 ? shape_.halfHeightAbove : shape_.halfHeightBelow;
    const double e = shape_.exponent;
    const double sum = Power(x / shape_.halfWidth, e) + Power(y / halfHeight, e);
    const double radius = sum < 1e-12 ? 0.0 : detmath::Exp(detmath::Log(sum) / e);
    return 1.0 - radius + tilt_.x * x + tilt_.y * y + rimAmplitude_ * rim_.At(x, y);
}

}  // namespace fpsynth
