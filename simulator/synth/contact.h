// How firmly each part of the fingertip touches the sensor in one impression.
// Pressure widens the contact area and thickens the ridges; a finger rolled a
// little to one side lifts the other side off; the rim of the contact area is
// irregular.
#pragma once

#include <cstdint>

#include "master_print.h"
#include "smooth_noise.h"

namespace fpsynth {

class Contact {
public:
    Contact(const MasterPrint &master, std::uint32_t impression);

    // Contact strength at a point of finger coordinates: at most 0 where the skin
    // does not touch, about 1 in the firmly pressed centre.
    double At(double x, double y) const;

    // Overall pressure of this impression, 0.5 (light) to 1.5 (heavy); the
    // contact area grows with it up to kMaxContactSpread.
    double Pressure() const { return pressure_; }

    // The finger's y coordinate at the top of the contact area.
    double Top() const { return -shape_.halfHeightAbove; }

private:
    Contact(const MasterPrint &master, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression);

    FingerShape shape_;  // scaled by pressure
    FingerShape reach_;
    double pressure_;
    double roll_;   // strength lost per half-width towards the lifted side
    Point lifted_;  // direction of the lifted side
    SmoothNoise rim_;
    double rimAmplitude_;
};

}  // namespace fpsynth
