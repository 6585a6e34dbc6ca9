// Synthetic images and maps for the extraction tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>

#include "extract/image_geometry.h"

namespace ridgematch::testimages {

using Pixels = std::array<std::uint8_t, kImageSize>;
using Map = std::array<std::uint8_t, kGridPoints>;

inline std::unique_ptr<Pixels> Uniform(std::uint8_t value) {
    auto image = std::make_unique<Pixels>();
    image->fill(value);
    return image;
}

// Calls pixel row by row and keeps the low byte of its result: 300 would become 44, so a pattern
// has to stay within 0 to 255 itself.
inline std::unique_ptr<Pixels> Generated(const std::function<int(int x, int y)> &pixel) {
    auto image = std::make_unique<Pixels>();
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) (*image)[y * kImageWidth + x] = static_cast<std::uint8_t>(pixel(x, y));
    return image;
}

// Sinusoidal ridges running at `degrees` from +x toward +y, with the given period.
inline int StripeValue(int x, int y, double degrees, double period) {
    const double t = degrees * std::numbers::pi / 180;
    // Distance along the ridge normal: at 0 degrees it equals y, so period 6 gives 228 at y = 0
    // and 28 at y = 3, the two extremes, which both fit a byte.
    const double across = -x * std::sin(t) + y * std::cos(t);
    return static_cast<int>(std::lround(128 + 100 * std::cos(2 * std::numbers::pi * across / period)));
}

inline std::unique_ptr<Pixels> Stripes(double degrees, double period) {
    return Generated([=](int x, int y) { return StripeValue(x, y, degrees, period); });
}

inline Map UniformMap(std::uint8_t value) {
    Map map;
    map.fill(value);
    return map;
}

// Both views refer to the array's own storage, so a stage changes the caller's image or map in
// place and the array must outlive the view.
inline Image View(Pixels &pixels) { return Image(pixels.data(), kImageSize); }
inline GridMap View(Map &map) { return GridMap(map.data(), kGridPoints); }

}  // namespace ridgematch::testimages
