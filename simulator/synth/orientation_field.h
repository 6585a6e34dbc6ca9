// The ridge orientation of a finger: the zero-pole model, in which every core
// turns the ridges by half its polar angle and every delta by minus half of it,
// with a random monotone bend of each polar angle so that loops and whorls take
// the stretched shapes of real ones, and a slow random drift that makes every
// finger its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "finger_pattern.h"
#include "smooth_noise.h"

namespace fpsynth {

class OrientationField {
public:
    OrientationField(const FingerPattern &pattern, std::uint64_t seed, std::uint32_t finger);

    // Ridge direction at a point of finger coordinates, radians in [0, pi),
    // measured from the x axis towards y (downwards).
    double At(double x, double y) const;

private:
    // Offsets added to a singular point's polar angle at eight evenly spaced
    // angles, interpolated linearly between them.
    using AngleBend = std::array<double, 8>;

    struct Pole {
        Point at;
        AngleBend bend;
    };

    double ZeroPole(double x, double y) const;
    double Arch(double x, double y) const;

    FingerPattern pattern_;
    double slantCos_, slantSin_;
    std::vector<Pole> cores_;
    std::vector<Pole> deltas_;
    double tilt_;
    SmoothNoise drift_;
    SmoothNoise fineDrift_;
    double driftAmplitude_;
    double fineDriftAmplitude_;
};

}  // namespace fpsynth
