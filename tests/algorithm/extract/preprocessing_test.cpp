/*
 * Checks smoothing, contrast stretching and the orientation maps with their scores. Expected
 * values come from small cases worked by hand, from a direct sum over the window, and from stripe
 * images whose angle is known. The smoothing and contrast calls change the image in place, so a
 * test that needs the input afterwards keeps a copy. FindDirA fills a map and returns a score,
 * which ExtractionQuality then turns into a quality of at most 255 in the cases tried.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "tables/constant_tables.h"
#include "test_images.h"

namespace ridgematch {
namespace {

using namespace testimages;

class Preprocessing : public ::testing::Test {
protected:
    void SetUp() override { UseConstantTables(); }
};

int At(const Pixels &image, int x, int y) { return image[y * kImageWidth + x]; }

TEST_F(Preprocessing, BoxSmoothingOfUniformImagesAndSinglePixels) {
    // n is the half-width, so the window is 2n + 1 pixels wide.
    for (int n : {1, 3, 7}) {
        auto image = Uniform(77);
        ASSERT_EQ(Smoothing2n1x2n1(View(*image), n), 0);
        for (auto v : *image) ASSERT_EQ(v, 77) << n;
    }
    auto inside = Uniform(0);
    (*inside)[100 * kImageWidth + 50] = 255;
    ASSERT_EQ(SmoothingA(View(*inside)), 0);
    // One pixel of 255 spreads over a 3 by 3 window as 255 / 9 = 28, rounded down; the 5 by 5 area
    // shows that it goes no further.
    for (int y = 98; y <= 102; ++y)
        for (int x = 48; x <= 52; ++x)
            EXPECT_EQ(At(*inside, x, y), std::abs(x - 50) <= 1 && std::abs(y - 100) <= 1 ? 28 : 0) << x << "," << y;

    // Clipped windows divide by the pixels inside: 4 at a corner, 6 along an edge.
    auto corner = Uniform(0);
    (*corner)[0] = 255;
    ASSERT_EQ(SmoothingA(View(*corner)), 0);
    // 255 / 4 gives 63 and 255 / 6 gives 42, both rounded down.
    EXPECT_EQ(At(*corner, 0, 0), 63);
    EXPECT_EQ(At(*corner, 1, 0), 42);
    EXPECT_EQ(At(*corner, 0, 1), 42);
    EXPECT_EQ(At(*corner, 1, 1), 28);
    EXPECT_EQ(At(*corner, 2, 0), 0);
}

TEST_F(Preprocessing, WideSmoothingOfValuesMatchesDirectMeans) {
    std::vector<std::int32_t> values(kImageSize);
    // The row term is needed: i * 37 alone repeats after 256 values, which would make the rows
    // equal.
    for (int i = 0; i < kImageSize; ++i) values[i] = (i * 37 + i / 256 * 11) % 256;
    const std::vector<std::int32_t> before = values;
    ASSERT_EQ(Smoothing2n1x2n1Int(std::span<std::int32_t, kImageSize>(values.data(), kImageSize)), 0);
    // The first two points lie in corners, where the window is cut on two sides. (128, 180) has
    // the full window of 255 by 255, and (3, 200) is cut on the left only.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{255, 359}, std::pair{128, 180}, std::pair{3, 200}}) {
        std::int64_t sum = 0, n = 0;
        for (int wy = std::max(0, y - 127); wy <= std::min(359, y + 127); ++wy)
            for (int wx = std::max(0, x - 127); wx <= std::min(255, x + 127); ++wx, ++n) sum += before[wy * 256 + wx];
        EXPECT_EQ(values[y * 256 + x], (sum / n) & 255) << x << "," << y;
    }
}

TEST_F(Preprocessing, ContrastOfUniformImagesIsBlack) {
    for (std::uint8_t value : {0, 1, 128, 255}) {
        auto image = Uniform(value);
        ASSERT_EQ(EnhanceContrast(View(*image)), 0);
        for (auto v : *image) ASSERT_EQ(v, 0) << int(value);
    }
}

TEST(ContrastStretchTable, DividesExactly) {
    // The table replaces a division by a multiplication and a shift. This compares it with the
    // plain division, which rounds down, for widths 1 to 255 and each difference below the width.
    for (int w = 1; w < 256; ++w)
        for (int d = 0; d < w; ++d)
            ASSERT_EQ((d * kContrastStretch.multiplier[w]) >> ContrastStretchTable::kShift, d * 255 / w)
                << w << " " << d;
}

// Orientation of the interior grid points, where windows are not clipped.
std::set<int> InteriorOrientations(const Map &map) {
    // A set shows a single stray orientation beside the expected one.
    std::set<int> seen;
    for (int j = 6; j < kGridRows - 6; ++j)
        for (int i = 6; i < kGridColumns - 6; ++i) seen.insert(map[j * kGridColumns + i] & kOrientationMask);
    return seen;
}

TEST_F(Preprocessing, StripesGiveTheirOrientation) {
    // Orientations count 120 to the half turn, 1.5 degrees each: 45 / 1.5 = 30.
    const std::pair<double, int> cases[] = {{0, 0}, {45, 30}, {90, 60}, {135, 90}};
    for (auto [degrees, expected] : cases) {
        for (double period : {7.0, 8.5, 10.0}) {
            auto image = Stripes(degrees, period);
            Map a{}, b{};
            FindDirA(ConstImage(image->data(), kImageSize), View(a));
            ASSERT_EQ(FindDirB(ConstImage(image->data(), kImageSize), View(b)), 0);
            EXPECT_EQ(InteriorOrientations(a), std::set<int>{expected}) << degrees << " period " << period;
            EXPECT_EQ(InteriorOrientations(b), std::set<int>{expected}) << degrees << " period " << period;
        }
    }
    // Between the discrete directions the interpolation is approximate.
    auto image = Stripes(30, 8);
    Map b{};
    FindDirB(ConstImage(image->data(), kImageSize), View(b));
    // 30 degrees would be exactly 20 steps; the interpolation gives 21.
    EXPECT_EQ(InteriorOrientations(b), std::set<int>{21});
}

TEST_F(Preprocessing, QualityScoreOfBlankSparseAndOffCentrePrints) {
    Map map{};
    auto blank = Uniform(200);
    // A blank image scores 100 although its grid points are all marked as background.
    EXPECT_EQ(FindDirA(ConstImage(blank->data(), kImageSize), View(map)), 100);
    for (auto v : map) ASSERT_TRUE(v & kBackgroundFlag);

    // A print on a third of the sensor has too few strong points.
    auto sparse = Generated([](int x, int y) { return x < 85 ? StripeValue(x, y, 30, 9) : 200; });
    EXPECT_EQ(FindDirA(ConstImage(sparse->data(), kImageSize), View(map)), 12);

    // Enough strong points, but their centre lies far left of grid column 42.
    auto left = Generated([](int x, int y) { return x < 160 ? StripeValue(x, y, 30, 9) : 200; });
    EXPECT_EQ(FindDirA(ConstImage(left->data(), kImageSize), View(map)), 20);
    // Also 160 columns wide, now at the right edge. Each shift has its own score: 20 for left, 30
    // for right and 40 for top.
    auto right = Generated([](int x, int y) { return x >= 96 ? StripeValue(x, y, 30, 9) : 200; });
    EXPECT_EQ(FindDirA(ConstImage(right->data(), kImageSize), View(map)), 30);
    auto top = Generated([](int x, int y) { return y < 230 ? StripeValue(x, y, 30, 9) : 200; });
    EXPECT_EQ(FindDirA(ConstImage(top->data(), kImageSize), View(map)), 40);

    // A full print is scored by its mean strength, at least 100.
    auto full = Stripes(30, 9);
    EXPECT_GE(FindDirA(ConstImage(full->data(), kImageSize), View(map)), 100);
}

TEST(ExtractionQuality, MapsTheScores) {
    // Up to 100 the cases fit the score divided by 4, rounded down: 30 gives 7. At 195 and 196 the
    // quality is still 25. From 200 to 1116 it grows by 229 while the score grows by 916, again
    // one for four, and it stays at 255 for 5000.
    const std::pair<int, int> cases[] = {{12, 3},   {20, 5},   {30, 7},   {40, 10},    {50, 12},   {100, 25},
                                         {195, 25}, {196, 25}, {200, 26}, {1116, 255}, {5000, 255}};
    for (auto [score, quality] : cases) EXPECT_EQ(ExtractionQuality(score), quality) << score;
}

}  // namespace
}  // namespace ridgematch
