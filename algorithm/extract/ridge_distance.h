// The first pass of the ridge distance estimate, on its own.
#pragma once

namespace ridgematch {

// 25 grey samples along the ridge normal, centred on a grid point.
inline constexpr int kRidgeProfileLength = 25;

// Ridge period from the extrema of the profile's smoothed derivative, as r - 3
// with r the period in pixels limited to 4..12; 0 with fewer than three extrema.
int RidgePeriodOfProfile(const int (&profile)[kRidgeProfileLength], int orientation);

}  // namespace ridgematch
