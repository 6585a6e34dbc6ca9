#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "match/geomap/tolerance_tables.h"
#include "match/match_tables.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

TEST(MatchTables, TrigonometryIsRounded14BitFixedPoint) {
    for (int k = 0; k < 256; ++k) {
        const double angle = 2 * std::numbers::pi * k / 256;
        EXPECT_EQ(kTrigTable.cosine[k], std::lround(16384 * std::cos(angle))) << k;
        EXPECT_EQ(kTrigTable.sine[k], std::lround(16384 * std::sin(angle))) << k;
    }
}

TEST(MatchTables, FloorSquareRootOverTheWholeRange) {
    for (int n = 0; n < kFloorSqrtEntries; ++n) ASSERT_EQ(kFloorSqrtTable.roots[n], FloorSqrt(n)) << n;
    // Just below and at every square up to 2^32 - 1, where rounding would show.
    for (std::uint64_t k = 1; k < 65536; ++k) {
        const auto square = static_cast<std::uint32_t>(k * k);
        ASSERT_EQ(FloorSqrt(square), static_cast<int>(k)) << square;
        ASSERT_EQ(FloorSqrt(square - 1), static_cast<int>(k - 1)) << square - 1;
    }
    EXPECT_EQ(FloorSqrt(0xFFFFFFFFu), 65535);
}

// Spot checks at the edges of the listed runs, against transcription slips.
TEST(GeoMapTables, ToleranceRunsByLengthSum) {
    const geomap::GeoMapTables &t = geomap::kGeoMapTables;
    const std::tuple<int, int, int> cases[] = {// length sum, length tolerance, angle tolerance
                                               {0, 17, 34},   {6, 17, 34},   {7, 18, 34},   {95, 23, 34},
                                               {96, 23, 33},  {97, 23, 33},  {98, 24, 33},  {127, 25, 33},
                                               {128, 25, 32}, {171, 27, 31}, {172, 28, 31}, {351, 34, 26},
                                               {352, 34, 25}, {383, 35, 25}, {384, 35, 24}, {399, 35, 24}};
    for (auto [sum, length, angle] : cases) {
        EXPECT_EQ(t.lengthTolerance[sum], length) << sum;
        EXPECT_EQ(t.angleTolerance[sum], angle) << sum;
    }
    // The comparison skips the tables for errors beyond the widest tolerances.
    EXPECT_EQ(*std::max_element(std::begin(t.lengthTolerance), std::end(t.lengthTolerance)),
              geomap::kWidestLengthTolerance);
    EXPECT_EQ(*std::max_element(std::begin(t.angleTolerance), std::end(t.angleTolerance)),
              geomap::kWidestAngleTolerance);
}

TEST(GeoMapTables, ClassesOfRelativeAngles) {
    const geomap::GeoMapTables &t = geomap::kGeoMapTables;
    const std::tuple<int, int, int, int> cases[] = {
        // a, b, C1, C2
        {10, 20, 10, 16},                       // same side of axis 0: the nearer offset
        {10, 250, 0, 16},                       // opposite sides of axis 0
        {0, 5, 0, 16},                          // on the axis
        {20, 30, 16, 16},                       // both farther than 15 from the axis
        {47, 30, 16, 16},                       // C2 reaches 17 .. 111: 47 and 30 lie below 64 by 17 and 34
        {209, 250, 6, 16},                      // 209 is 47 below axis 0
        {208, 250, 16, 16},                     // 208 belongs to no axis of C1
        {130, 140, 2, 16},                      // axis 128
        {70, 80, 16, 6},                        // axis 64
        {60, 70, 16, 0},    {150, 190, 16, 2},  // axis 192: offsets -42 and -2
        {10, 130, 16, 16},                      // different axes
    };
    for (auto [a, b, c1, c2] : cases) {
        EXPECT_EQ(t.classC1[a][b], c1) << a << "," << b;
        EXPECT_EQ(t.classC2[a][b], c2) << a << "," << b;
    }
}

TEST(GeoMapTables, PairRowsAndToleranceRows) {
    const geomap::GeoMapTables &t = geomap::kGeoMapTables;
    EXPECT_EQ(t.pairP1[0][0], 0);
    EXPECT_EQ(t.pairP1[1][0], 1);
    EXPECT_EQ(t.pairP1[3][15], 8);
    EXPECT_EQ(t.pairP2[3][15], 5);
    EXPECT_EQ(t.pairP2[6][2], 4);
    const std::tuple<int, int, int, int, int> cases[] = {
        // row, column, T1 angle, T1 length, T2 angle
        {0, 0, 7, 18, 40},  {0, 34, 9, 20, 40},  {0, 35, 40, 40, 40}, {2, 27, 12, 21, 28},
        {3, 9, 11, 20, 40}, {3, 10, 12, 20, 32}, {4, 22, 14, 28, 28}, {4, 27, 23, 30, 32},
        {5, 0, 18, 21, 40}, {6, 14, 19, 24, 40}, {6, 15, 40, 40, 40}, {7, 9, 23, 40, 40},
        {8, 0, 40, 40, 40}, {1, 16, 10, 19, 24}, {3, 17, 13, 21, 30}, {2, 44, 40, 40, 40}};
    for (auto [row, column, angle1, length1, angle2] : cases) {
        EXPECT_EQ(t.t1Angle[row][column], angle1) << row << "," << column;
        EXPECT_EQ(t.t1Length[row][column], length1) << row << "," << column;
        EXPECT_EQ(t.t2Angle[row][column], angle2) << row << "," << column;
        EXPECT_EQ(t.t2Length[row][column], 40);
    }
}

}  // namespace
}  // namespace ridgematch
