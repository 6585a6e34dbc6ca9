/*
 * Fills a lattice with random values once and then blends between its points, so a lookup draws
 * nothing and gives the same value for the same place.
 */
#include "smooth_noise.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

double Fade(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

SmoothNoise::SmoothNoise(Random &random, double x0, double y0, double width, double height, double cell)
    : x0_(x0),
      y0_(y0),
      cell_(cell),
      columns_(static_cast<int>(std::ceil(width / cell)) + 2),
      rows_(static_cast<int>(std::ceil(height / cell)) + 2),
      lattice_(static_cast<std::size_t>(columns_) * rows_) {
    for (double &v : lattice_) v = random.Uniform(-1.0, 1.0);
}

double SmoothNoise::At(double x, double y) const {
    // The upper limit keeps ix at columns_ - 2 or below, so that ix + 1 is still in the lattice.
    // With width 250 and cell 100 there are 3 + 2 = 5 columns, and gx stops at 3.999999, which
    // gives ix = 3.
    const double gx = detmath::Clamp((x - x0_) / cell_, 0.0, columns_ - 1.000001);
    const double gy = detmath::Clamp((y - y0_) / cell_, 0.0, rows_ - 1.000001);
    const int ix = static_cast<int>(gx);
    const int iy = static_cast<int>(gy);
    const double fx = Fade(gx - ix);
    const double fy = Fade(gy - iy);
    const double *row0 = &lattice_[static_cast<std::size_t>(iy) * columns_ + ix];
    const double *row1 = row0 + columns_;
    const double top = row0[0] + (row0[1] - row0[0]) * fx;
    const double bottom = row1[0] + (row1[1] - row1[0]) * fx;
    return top + (bottom - top) * fy;
}

}  // namespace fpsynth
