#include "orientation_field.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

using detmath::kPi;

// Bends larger than this could make the bent angle run backwards.
constexpr double kMaxBend = 0.35;
constexpr double kDriftCell = 70.0;
constexpr double kFineDriftCell = 30.0;
// The field covers at least the finger coordinates any impression can reach.
constexpr double kExtent = 260.0;

double Bent(const std::array<double, 8> &bend, double angle) {
    // angle in (-pi, pi]; nodes at -pi + k pi/4, periodic.
    const double t = (angle + kPi) / (kPi / 4.0);
    int k = static_cast<int>(std::floor(t));
    const double f = t - k;
    k &= 7;
    return angle + bend[k] + (bend[(k + 1) & 7] - bend[k]) * f;
}

}  // namespace

OrientationField::OrientationField(const FingerPattern &pattern, std::uint64_t seed, std::uint32_t finger)
    : pattern_(pattern),
      slantCos_(detmath::Cos(pattern.slant)),
      slantSin_(detmath::Sin(pattern.slant)),
      tilt_(0.0),
      drift_([&] {
          Random random(seed, finger, 0, Stream::OrientationNoise);
          return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kDriftCell);
      }()),
      fineDrift_([&] {
          Random random(seed, finger, 0, Stream::OrientationNoise, 2);
          return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kFineDriftCell);
      }()),
      driftAmplitude_(0.0),
      fineDriftAmplitude_(0.0) {
    Random random(seed, finger, 0, Stream::OrientationNoise, 1);
    // Cores and deltas come turned by the slant already; for balanced patterns that
    // leaves the directions unchanged, so the slant is added here.
    tilt_ = pattern.slant + random.Normal(0.04, 0.1);
    driftAmplitude_ = random.Uniform(0.1, 0.25);
    fineDriftAmplitude_ = random.Uniform(0.04, 0.1);
    auto makePoles = [&random](const std::vector<Point> &points) {
        std::vector<Pole> poles;
        for (const Point &p : points) {
            Pole pole{p, {}};
            for (double &b : pole.bend) b = random.Uniform(-kMaxBend, kMaxBend);
            poles.push_back(pole);
        }
        return poles;
    };
    cores_ = makePoles(pattern.cores);
    deltas_ = makePoles(pattern.deltas);
}

double OrientationField::ZeroPole(double x, double y) const {
    // Polar angles are taken with y upwards, where the model has its usual form,
    // and the resulting direction is mirrored back into image coordinates.
    double theta = 0.0;
    for (const Pole &c : cores_) theta += 0.5 * Bent(c.bend, detmath::Atan2(c.at.y - y, x - c.at.x));
    for (const Pole &d : deltas_) theta -= 0.5 * Bent(d.bend, detmath::Atan2(d.at.y - y, x - d.at.x));
    return -theta;
}

double OrientationField::Arch(double x, double y) const {
    // Ridges follow y = y0 - A(y0) h(x) with a Gaussian bump h; their slope is
    // A h'(x), fading with the distance from the bump's centre line.
    const ArchShape &a = pattern_.arch;
    // The bump is described unslanted: turn the point back about its centre.
    const double dx = x - a.centre.x, dy = y - a.centre.y;
    const double u = (slantCos_ * dx + slantSin_ * dy) / a.width;
    const double v = (-slantSin_ * dx + slantCos_ * dy) / a.height;
    const double slope = a.amplitude / a.width * u * detmath::Exp(-0.5 * u * u) * detmath::Exp(-v * v);
    return detmath::Atan(slope);
}

double OrientationField::At(double x, double y) const {
    const double base = pattern_.kind == PatternClass::Arch ? Arch(x, y) : ZeroPole(x, y);
    return detmath::WrapHalfTurn(base + tilt_ + driftAmplitude_ * drift_.At(x, y) +
                                 fineDriftAmplitude_ * fineDrift_.At(x, y));
}

}  // namespace fpsynth
