// How the sensor renders the finger: a platen background with uneven lighting,
// the grey of full ridge contact, the optics' soft focus and per-pixel noise.
#pragma once

#include <cstdint>
#include <vector>

#include "imagefile/image_file.h"
#include "random.h"
#include "smooth_noise.h"

namespace fpsynth {

class SensorLook {
public:
    SensorLook(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression);

    // Grey before blur and noise for a pixel darkened by `ink` (0 .. 1).
    float Shade(int column, int row, double ink) const;

    // Blurs the shaded image, adds noise and rounds it to 8 bits.
    imagefile::GreyImage Finish(std::vector<float> shaded);

private:
    double background_;
    double ridge_;
    double noise_;
    Random random_;
    SmoothNoise lighting_;
};

}  // namespace fpsynth
