#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <vector>

#include "print_statistics.h"
#include "synth/fpsynth.h"

namespace fpsynth {
namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t> &bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

TEST(Generator, SameNumbersGiveTheSameImage) {
    const imagefile::GreyImage first = RenderImpression(11, 3, 2);
    EXPECT_EQ(RenderImpression(11, 3, 2).pixels, first.pixels);
    EXPECT_EQ(RenderImpression(MakeMaster(11, 3), 2).pixels, first.pixels) << "from a master grown beforehand";
}

TEST(Generator, EachNumberChangesTheImage) {
    const auto base = RenderImpression(11, 3, 2).pixels;
    EXPECT_NE(RenderImpression(12, 3, 2).pixels, base) << "seed";
    EXPECT_NE(RenderImpression(11, 4, 2).pixels, base) << "finger";
    EXPECT_NE(RenderImpression(11, 3, 3).pixels, base) << "impression";
}

// Prints are made the same way whatever else runs: no shared state between calls.
TEST(Generator, ConcurrentRenderingGivesTheSameImages) {
    const auto expected = RenderImpression(5, 9, 1).pixels;
    std::vector<std::future<std::vector<std::uint8_t>>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(std::launch::async, [] { return RenderImpression(5, 9, 1).pixels; }));
    for (auto &run : runs) EXPECT_EQ(run.get(), expected);
}

// The generator uses only exactly rounded arithmetic, so these digests hold on
// every machine and compiler. When the generator is changed on purpose, the new
// digests go here, and the change of every print is worth a note in the log.
TEST(Generator, ImagesAreTheSameOnEveryMachine) {
    struct Case {
        std::uint64_t seed;
        std::uint32_t finger, impression;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {1, 1, 1, 12183582583136476426ull},
        {20240611, 77, 5, 4783760863203420363ull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Fnv1a(RenderImpression(c.seed, c.finger, c.impression).pixels), c.digest)
            << "seed " << c.seed << " finger " << c.finger << " impression " << c.impression;
    }
}

TEST(Generator, ImpressionsAreSensorImagesWithDarkRidgesOnLight) {
    for (std::uint32_t finger = 1; finger <= 4; ++finger) {
        const imagefile::GreyImage image = RenderImpression(2, finger, 1);
        ASSERT_EQ(image.width, 256);
        ASSERT_EQ(image.height, 360);
        ASSERT_EQ(image.pixels.size(), 92160u);
        // The light background and valleys outweigh the ridges, which stand out
        // clearly darker even in a faint impression.
        std::vector<std::uint8_t> sorted = image.pixels;
        std::sort(sorted.begin(), sorted.end());
        const int median = sorted[sorted.size() / 2], dark = sorted[sorted.size() / 20];
        EXPECT_GT(median, 150) << "finger " << finger;
        EXPECT_LT(dark, median - 50) << "finger " << finger;
    }
}

TEST(Generator, MastersOfDifferentFingersDiffer) {
    std::vector<MasterPrint> masters;
    for (std::uint32_t finger = 1; finger <= 8; ++finger) masters.push_back(MakeMaster(4, finger));
    for (std::size_t a = 0; a < masters.size(); ++a) {
        for (std::size_t b = a + 1; b < masters.size(); ++b) {
            double ab = 0.0, aa = 0.0, bb = 0.0;
            for (std::size_t i = 0; i < masters[a].ridges.size(); ++i) {
                const double va = masters[a].ridges[i], vb = masters[b].ridges[i];
                ab += va * vb, aa += va * va, bb += vb * vb;
            }
            EXPECT_LT(std::fabs(ab) / std::sqrt(aa * bb), 0.3) << "fingers " << a + 1 << " and " << b + 1;
        }
    }
}

}  // namespace
}  // namespace fpsynth
