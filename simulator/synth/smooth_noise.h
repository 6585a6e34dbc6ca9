// Smooth random fields: random values on a coarse lattice, blended with smooth
// weights. They vary the orientation, the ridge period, the pressure and the
// background of a print over distances of tens of pixels.
#pragma once

#include <vector>

#include "random.h"

namespace fpsynth {

class SmoothNoise {
public:
    // Covers [x0, x0 + width] x [y0, y0 + height] with lattice cells of `cell`
    // pixels; values lie in [-1, 1]. Outside the rectangle the edge values hold.
    SmoothNoise(Random &random, double x0, double y0, double width, double height, double cell);

    double At(double x, double y) const;

private:
    double x0_, y0_, cell_;
    int columns_, rows_;
    std::vector<double> lattice_;
};

}  // namespace fpsynth
