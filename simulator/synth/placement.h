// Where and how a finger lies on the sensor in one impression: a rigid placement
// (shift and rotation) and the elastic distortion of skin dragged or twisted while
// its centre holds still: none in the firmly pressed centre, growing smoothly
// towards the rim of the contact area.
#pragma once

#include <cstdint>

#include "finger_pattern.h"
#include "master_print.h"
#include "smooth_noise.h"

namespace fpsynth {

inline constexpr int kSensorWidth = 256;
inline constexpr int kSensorHeight = 360;

struct Placement {
    Point anchor;           // the point of the finger over the sensor's centre, unshifted
    double rotation = 0.0;  // radians, finger against sensor
    Point shift;            // pixels on the sensor
    // Elastic distortion: skin within `holdRadius` of `holdCentre` does not move,
    // beyond `dragRadius` it is turned by `twist` and moved by `drag`.
    Point holdCentre;
    double holdRadius = 0.0;
    double dragRadius = 0.0;
    double twist = 0.0;
    Point drag;
};

// `contactTop` is the finger's y coordinate at the top of this impression's
// contact area: the placement follows the fingertip, whatever the pressure.
Placement DrawPlacement(const FingerHabits &habits, double contactTop, std::uint64_t seed, std::uint32_t finger,
                        std::uint32_t impression);

// Maps sensor pixels to finger coordinates.
class SensorToFinger {
public:
    SensorToFinger(const Placement &placement, std::uint64_t seed, std::uint32_t finger, std::uint32_t impression);

    Point operator()(double column, double row) const;

private:
    Placement placement_;
    double cosR_, sinR_, cosT_, sinT_;
    SmoothNoise wobbleX_, wobbleY_;  // a little irregularity of the skin's stretch
};

}  // namespace fpsynth
