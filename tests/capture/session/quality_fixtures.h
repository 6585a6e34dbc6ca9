// Images of known quality for the capture loop: one synthetic print (fpsynth --seed 7,
// finger 9, impression 1) under deterministic noise; the more noise, the lower the
// quality the extraction gives it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "imagefile/image_file.h"
#include "module/finger_source.h"
#include "support/test_data.h"

namespace sessiontest {

struct QualityFixture {
    int noise;    // amplitude of the noise added to every pixel
    int quality;  // as measured with the capture loop's rule (fptool extract gives the same)
};

// Measured once; QualityFixtures.KeepTheirOrder checks what the capture tests rely on.
inline constexpr QualityFixture kQ70{152, 70};
inline constexpr QualityFixture kQ65{168, 65};
inline constexpr QualityFixture kQ62{173, 62};
inline constexpr QualityFixture kQ62b{174, 62};
inline constexpr QualityFixture kQ60{178, 60};
inline constexpr QualityFixture kQ58{184, 58};
inline constexpr QualityFixture kQ55{189, 55};
inline constexpr QualityFixture kQ40{227, 40};

inline fpsim::Image PrintWithNoise(int amplitude) {
    std::string error;
    auto print = imagefile::ReadSensorImage(testsupport::FixturesDir() / "session" / "synthetic_print.pgm", error);
    EXPECT_TRUE(print) << error;
    fpsim::Image image = print ? print->pixels : fpsim::Image(fpsim::kImageSize, 0xFF);
    // A fixed linear congruential sequence: the same pixels on every platform.
    std::uint32_t state = 12345;
    const auto span = static_cast<std::uint32_t>(2 * amplitude + 1);
    for (auto &pixel : image) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        const int noise = static_cast<int>((state >> 8) % span) - amplitude;
        pixel = static_cast<std::uint8_t>(std::clamp(pixel + noise, 0, 255));
    }
    return image;
}

inline fpsim::Image PrintOf(QualityFixture fixture) { return PrintWithNoise(fixture.noise); }

// The picture mirrored left to right: a print of another finger as far as the
// algorithm can tell.
inline fpsim::Image Mirrored(fpsim::Image picture) {
    for (int row = 0; row < fpsim::kImageHeight; ++row)
        std::reverse(picture.begin() + row * fpsim::kImageWidth, picture.begin() + (row + 1) * fpsim::kImageWidth);
    return picture;
}

}  // namespace sessiontest
