// How firmly each part of the fingertip touches the sensor in one impression.
// Pressure widens the contact area and thickens the ridges; a finger rolled a
// little to one side presses that side harder and may lift the other off; the rim
// of the contact area is irregular.
#pragma once

#include <cstdint>

#include "master_print.h"
#include "smooth_noise.h"

namespace fpsynth {

class Contact {
public:
    Contact(const FingerShape &shape, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression);

    // Contact strength at a point of finger coordinates: at most 0 where the skin
    // does not touch, about 1 in the firmly pressed centre.
    double At(double x, double y) const;

    // Overall pressure of this impression, about 0.5 (light) to 1.5 (heavy).
    double Pressure() const { return pressure_; }

private:
    FingerShape shape_;  // scaled by pressure
    double pressure_;
    Point tilt_;  // change of strength per pixel
    SmoothNoise rim_;
    double rimAmplitude_;
};

}  // namespace fpsynth
