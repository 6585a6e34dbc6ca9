/*
 * Draws a synthetic print as the cosine of a phase field: parallel ridges bent about the image
 * centre, plus one angle term per vortex. The result depends on the input bytes alone, so equal
 * bytes give equal images.
 */
#include "phase_print.h"

#include <cmath>
#include <numbers>

#include "ridgematch.h"

namespace fuzzing {
namespace {

struct PhaseVortex {
    double x, y, turn;
};

}  // namespace

std::vector<std::uint8_t> PhasePrint(std::span<const std::uint8_t, kPhasePrintBytes> bytes) {
    constexpr double kPi = std::numbers::pi;
    constexpr double kCentreX = FP_IMAGE_WIDTH / 2.0, kCentreY = FP_IMAGE_HEIGHT / 2.0;
    const double period = 7.0 + bytes[0] % 6;
    const double direction = bytes[1] * kPi / 256;
    const double bend = (bytes[2] - 128) / 256.0 / FP_IMAGE_HEIGHT;
    std::vector<PhaseVortex> vortices;
    // The modulus gives 0 to 16 vortices; with 16, the last one reads bytes 49 to 51, the end of
    // the 52-byte input.
    for (std::size_t i = 0; i < bytes[3] % (kPhasePrintMinutiae + 1); ++i) {
        const std::uint8_t *v = &bytes[4 + 3 * i];
        vortices.push_back({24 + v[0] * 208.0 / 256, 24 + v[1] * 312.0 / 256, v[2] & 1 ? 1.0 : -1.0});
    }
    std::vector<std::uint8_t> image(FP_IMAGE_SIZE, 0xF8);  // the empty sensor's grey
    for (int y = 0; y < FP_IMAGE_HEIGHT; ++y) {
        for (int x = 0; x < FP_IMAGE_WIDTH; ++x) {
            const double dx = x - kCentreX, dy = y - kCentreY;
            if (std::pow(dx / 112, 2) + std::pow(dy / 165, 2) > 1) continue;
            const double along = dx * std::cos(direction) + dy * std::sin(direction);
            const double across = dy * std::cos(direction) - dx * std::sin(direction);
            double phase = 2 * kPi / period * (along + bend * across * across);
            // The angle changes by 2 pi around the vortex, so the cosine closes on itself while
            // one ridge starts or ends there.
            for (const PhaseVortex &v : vortices) phase += v.turn * std::atan2(y - v.y, x - v.x);
            image[static_cast<std::size_t>(y) * FP_IMAGE_WIDTH + x] =
                static_cast<std::uint8_t>(std::lround(128 - 100 * std::cos(phase)));
        }
    }
    return image;
}

}  // namespace fuzzing
