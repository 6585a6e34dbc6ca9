// The ridge period over a finger: a finger-wide typical period, a little wider
// towards the base of the finger, with slow random variation. Periods stay within
// the 7.5 to 11 pixels (at 500 dpi) of adult fingers.
#pragma once

#include <cstdint>

#include "smooth_noise.h"

namespace fpsynth {

inline constexpr double kMinRidgePeriod = 7.5;
inline constexpr double kMaxRidgePeriod = 11.0;

class FrequencyMap {
public:
    FrequencyMap(std::uint64_t seed, std::uint32_t finger);

    // Ridge period in pixels at a point of finger coordinates.
    double PeriodAt(double x, double y) const;

private:
    double typical_;
    double gradient_;  // pixels of period per pixel downwards
    double variation_;
    SmoothNoise noise_;
};

}  // namespace fpsynth
