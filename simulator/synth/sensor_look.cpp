/*
 * Turns ink amounts into a grey sensor image. The constructor draws the grey levels and noise
 * strength for one impression, Shade blends between background and ridge grey pixel by pixel, and
 * Finish takes the whole shaded image through blur, noise and rounding. Finish advances the member
 * random stream, so a second call gives different noise.
 */
#include "sensor_look.h"

#include <algorithm>
#include <cmath>

#include "placement.h"

namespace fpsynth {
namespace {

constexpr double kLightingCell = 90.0;
constexpr double kLightingSwing = 6.0;  // grey levels

// Three-tap binomial blur along rows and columns.
void Blur(std::vector<float> &image) {
    std::vector<float> tmp(image.size());
    for (int y = 0; y < kSensorHeight; ++y) {
        const float *s = &image[static_cast<std::size_t>(y) * kSensorWidth];
        float *d = &tmp[static_cast<std::size_t>(y) * kSensorWidth];
        for (int x = 0; x < kSensorWidth; ++x) {
            // At the borders the edge pixel stands in for its missing neighbour, so the weights
            // still add up to 1 and the rim does not darken.
            const float left = s[x > 0 ? x - 1 : x], right = s[x + 1 < kSensorWidth ? x + 1 : x];
            d[x] = 0.25f * left + 0.5f * s[x] + 0.25f * right;
        }
    }
    for (int y = 0; y < kSensorHeight; ++y) {
        const float *up = &tmp[static_cast<std::size_t>(y > 0 ? y - 1 : y) * kSensorWidth];
        const float *mid = &tmp[static_cast<std::size_t>(y) * kSensorWidth];
        const float *down = &tmp[static_cast<std::size_t>(y + 1 < kSensorHeight ? y + 1 : y) * kSensorWidth];
        float *d = &image[static_cast<std::size_t>(y) * kSensorWidth];
        for (int x = 0; x < kSensorWidth; ++x) d[x] = 0.25f * up[x] + 0.5f * mid[x] + 0.25f * down[x];
    }
}

// An approximately normal deviate from four uniforms: cheap, and plenty for noise.
float NoiseSample(Random &random) {
    const double sum = random.Uniform() + random.Uniform() + random.Uniform() + random.Uniform();
    // Four uniforms sum to mean 2 and variance 4/12; subtracting 2 and scaling by the square root
    // of 3 gives mean 0 and deviation 1, never beyond about 3.46.
    return static_cast<float>((sum - 2.0) * 1.7320508075688772);
}

}  // namespace

SensorLook::SensorLook(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression)
    : background_(0.0),
      ridge_(0.0),
      noise_(0.0),
      random_(seed, finger, impression, Stream::SensorNoise),
      lighting_([&] {
          Random random(seed, finger, impression, Stream::SensorNoise, 1);
          return SmoothNoise(random, 0.0, 0.0, kSensorWidth, kSensorHeight, kLightingCell);
      }()) {
    background_ = random_.Uniform(195.0, 250.0);
    ridge_ = random_.Uniform(5.0, 60.0);
    noise_ = random_.Uniform(2.0, 9.0);
}

float SensorLook::Shade(int column, int row, double ink) const {
    const double background = background_ + kLightingSwing * lighting_.At(column, row);
    // With background 220 and ridge 40, ink 0.5 gives 220 - 0.5 * 180 = 130. Full ink gives the
    // ridge grey whatever the lighting.
    return static_cast<float>(background - ink * (background - ridge_));
}

imagefile::GreyImage SensorLook::Finish(std::vector<float> shaded) {
    Blur(shaded);
    imagefile::GreyImage image{kSensorWidth, kSensorHeight, std::vector<std::uint8_t>(shaded.size())};
    const float deviation = static_cast<float>(noise_);
    for (std::size_t i = 0; i < shaded.size(); ++i) {
        // Noise comes after the blur, so it stays independent from pixel to pixel.
        const float v = shaded[i] + deviation * NoiseSample(random_);
        // Clamping must precede the cast, as converting an out-of-range float to an 8-bit integer
        // is undefined.
        image.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
    }
    return image;
}

}  // namespace fpsynth
