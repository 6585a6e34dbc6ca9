#include <gtest/gtest.h>

#include <set>

#include "extract/ridge_distance.h"
#include "extract/stages.h"
#include "tables/constant_tables.h"
#include "test_images.h"

namespace ridgematch {
namespace {

using namespace testimages;

class RidgeStages : public ::testing::Test {
protected:
    void SetUp() override { UseConstantTables(); }
};

ConstGridMap ConstView(const Map &map) { return ConstGridMap(map.data(), kGridPoints); }

TEST_F(RidgeStages, RidgeSmoothingKeepsUniformImagesAlsoAtTheBorder) {
    for (int o : {0, 17, 30, 45, 60, 101, 119}) {
        auto image = Uniform(93);
        const Map map = UniformMap(static_cast<std::uint8_t>(o));
        ASSERT_EQ(SmoothRidgeA(View(*image), ConstView(map)), 0);
        for (auto v : *image) ASSERT_EQ(v, 93) << o;
    }
}

TEST_F(RidgeStages, RidgeSmoothingAveragesAlongTheRidgeOnly) {
    // Horizontal ridges smoothed along the rows stay as they are; smoothed across
    // (orientation 60, vertical) they flatten.
    auto along = Generated([](int, int y) { return y % 8 < 4 ? 40 : 200; });
    auto before = *along;
    ASSERT_EQ(SmoothRidgeA(View(*along), ConstView(UniformMap(0))), 0);
    EXPECT_EQ(*along, before);
    ASSERT_EQ(SmoothRidgeA(View(*along), ConstView(UniformMap(60))), 0);
    EXPECT_NE((*along)[100 * kImageWidth + 100], before[100 * kImageWidth + 100]);
    // Pixels outside every block are never touched.
    EXPECT_EQ((*along)[0 * kImageWidth + 100], before[0 * kImageWidth + 100]);
    EXPECT_EQ((*along)[359 * kImageWidth + 255], before[359 * kImageWidth + 255]);
}

TEST_F(RidgeStages, EnhancementOfUniformImagesIsMidGreyWhereTheRidgeDistanceIsKnown) {
    auto image = Uniform(30);
    Map distance = UniformMap(0);
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            distance[j * kGridColumns + i] = i < 40 ? 0 : static_cast<std::uint8_t>(16 + j);
    ASSERT_EQ(SmoothRidgeB(View(*image), ConstView(UniformMap(25)), ConstView(distance)), 0);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            const bool enhanced = x >= 121 && x <= 252 && y >= 1 && y <= 357;
            ASSERT_EQ((*image)[y * kImageWidth + x], enhanced ? 127 : 30) << x << "," << y;
        }
}

TEST_F(RidgeStages, ProfilePeriodWorkedExample) {
    // Extrema of the derivative at 2, 5, 8, 11 and 14, then flat: h = 512 and
    // r = (2 * 12 * 128 + 256) / 512 = 6, stored as 3.
    const int profile[kRidgeProfileLength] = {70,  130, 160, 130, 70, 40, 70,  130, 160, 130, 70,  40, 70,
                                              130, 160, 130, 70,  40, 70, 130, 130, 130, 130, 130, 130};
    EXPECT_EQ(RidgePeriodOfProfile(profile, 0), 3);
    // Across diagonal ridges the samples lie 181/128 pixels apart: r = 8.
    EXPECT_EQ(RidgePeriodOfProfile(profile, 30), 5);
    int flat[kRidgeProfileLength];
    std::fill(std::begin(flat), std::end(flat), 90);
    EXPECT_EQ(RidgePeriodOfProfile(flat, 0), 0);
    // Two extrema are not enough.
    int step[kRidgeProfileLength];
    for (int k = 0; k < kRidgeProfileLength; ++k) step[k] = k < 8 ? 50 : k < 14 ? 150 : 50;
    EXPECT_EQ(RidgePeriodOfProfile(step, 0), 0);
}

TEST_F(RidgeStages, RidgeDistanceMaps) {
    Map distance{};
    // No profile anywhere shows a period: every foreground point still gets 36 in
    // the mode pass (its last bin), so the mean pass gives 4 * 36.
    auto blank = Uniform(120);
    ASSERT_EQ(FindRDMatA(ConstImage(blank->data(), kImageSize), ConstView(UniformMap(0)), View(distance)), 0);
    EXPECT_EQ(std::set<int>(distance.begin(), distance.end()), std::set<int>{144});

    // Ridges 6 pixels apart: pass 1 gives 3 everywhere, the mode pass 4 * 2 + 4 =
    // 12, the mean pass 48.
    auto stripes = Generated([](int, int y) { return StripeValue(0, y, 0, 6); });
    distance.fill(0);
    ASSERT_EQ(FindRDMatA(ConstImage(stripes->data(), kImageSize), ConstView(UniformMap(0)), View(distance)), 0);
    EXPECT_EQ(std::set<int>(distance.begin(), distance.end()), std::set<int>{48});

    // Background points keep 0.
    Map directions = UniformMap(0);
    for (int i = 0; i < 20 * kGridColumns; ++i) directions[i] = kBackgroundFlag;
    distance.fill(0);
    ASSERT_EQ(FindRDMatA(ConstImage(stripes->data(), kImageSize), ConstView(directions), View(distance)), 0);
    for (int i = 0; i < kGridPoints; ++i) ASSERT_EQ(distance[i] == 0, i < 20 * kGridColumns) << i;
}

TEST_F(RidgeStages, BinarisationAgainstTheWindowMean) {
    // A pixel equal to its window mean is white; one below it is black.
    auto image = Uniform(100);
    (*image)[100 * kImageWidth + 100] = 99;
    const Map distance = UniformMap(50);
    ASSERT_EQ(ThreshImgB(View(*image), ConstView(distance)), 0);
    EXPECT_EQ((*image)[100 * kImageWidth + 100], 0);
    EXPECT_EQ((*image)[100 * kImageWidth + 101], 255);  // 100 * 49 > the sum 4899
    auto flat = Uniform(100);
    ASSERT_EQ(ThreshImgB(View(*flat), ConstView(distance)), 0);
    for (auto v : *flat) ASSERT_EQ(v, 255);

    // Blocks without a ridge distance, and the pixels outside all blocks, are white.
    auto dark = Generated([](int x, int) { return x % 2 ? 0 : 200; });
    Map partly = UniformMap(50);
    partly[10 * kGridColumns + 10] = 0;
    ASSERT_EQ(ThreshImgB(View(*dark), ConstView(partly)), 0);
    for (int y = 31; y <= 33; ++y)
        for (int x = 31; x <= 33; ++x) EXPECT_EQ((*dark)[y * kImageWidth + x], 255);
    EXPECT_EQ((*dark)[40 * kImageWidth + 31], 0);
    for (int x : {0, 253, 255}) EXPECT_EQ((*dark)[40 * kImageWidth + x], 255) << x;
    EXPECT_EQ((*dark)[358 * kImageWidth + 31], 255);
}

TEST_F(RidgeStages, BinarisationWindowFollowsTheRidgeDistance) {
    // A bright column pulls the window mean above the pixel at (100, 50) once the
    // window (7, 11 or 15 wide by ridge distance) reaches it.
    struct Case {
        int brightColumn, ridgeDistance, expected;
    };
    const Case cases[] = {{96, 71, 255}, {97, 71, 0},  {96, 72, 0},   {94, 119, 255},
                          {95, 119, 0},  {94, 120, 0}, {92, 255, 255}};
    for (const Case &c : cases) {
        auto image = Generated([&](int x, int) { return x == c.brightColumn ? 255 : 100; });
        ASSERT_EQ(ThreshImgB(View(*image), ConstView(UniformMap(static_cast<std::uint8_t>(c.ridgeDistance)))), 0);
        EXPECT_EQ((*image)[50 * kImageWidth + 100], c.expected) << c.brightColumn << " " << c.ridgeDistance;
    }
}

TEST_F(RidgeStages, SmallWhiteHolesAreFilled) {
    auto image = Uniform(0);
    auto hole = [&](int x0, int y0, int width, int height) {
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x) (*image)[y * kImageWidth + x] = 255;
    };
    hole(10, 10, 29, 1);  // 29 pixels: filled
    hole(10, 20, 30, 1);  // 30 pixels: kept
    hole(10, 30, 5, 6);   // 30 pixels in a block: kept
    hole(50, 50, 3, 3);   // two regions of 9 touching only diagonally: both filled
    hole(53, 53, 3, 3);
    hole(100, 0, 2, 2);  // at the image edge
    PostProcForBinImage(View(*image));
    auto at = [&](int x, int y) { return (*image)[y * kImageWidth + x]; };
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_EQ(at(38, 10), 0);
    EXPECT_EQ(at(10, 20), 255);
    EXPECT_EQ(at(39, 20), 255);
    EXPECT_EQ(at(12, 33), 255);
    EXPECT_EQ(at(51, 51), 0);
    EXPECT_EQ(at(54, 54), 0);
    EXPECT_EQ(at(100, 0), 0);
    for (auto v : *image) ASSERT_TRUE(v == 0 || v == 255);
}

}  // namespace
}  // namespace ridgematch
