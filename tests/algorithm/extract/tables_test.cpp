// The compile-time tables against their rules evaluated at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "extract/extraction_tables.h"
#include "extract/neighbour_codes.h"

namespace ridgematch {
namespace {

TEST(RidgeDistanceTables, SampleOffsetsFollowTheRidgeNormal) {
    double nearest = 1.0;
    for (int o = 0; o < kOrientations; ++o) {
        const double t = o * 1.5 * std::numbers::pi / 180;
        const double nx = std::sin(t), ny = -std::cos(t);
        const double m = std::max(std::abs(nx), std::abs(ny));
        for (int k = 1; k <= 12; ++k) {
            const double fx = k * nx / m + 0.5, fy = k * ny / m + 0.5;
            for (double f : {fx, fy})
                if (std::abs(f - std::round(f)) > 1e-9) nearest = std::min(nearest, std::abs(f - std::round(f)));
            const auto offset = kRidgeDistanceTables.offsets[o][k - 1];
            ASSERT_EQ(offset.dx, std::floor(fx)) << o << " " << k;
            ASSERT_EQ(offset.dy, std::floor(fy)) << o << " " << k;
        }
    }
    EXPECT_GT(nearest, 1e-6);                              // no entry depends on the last bits of sin and cos
    EXPECT_EQ(kRidgeDistanceTables.offsets[60][2].dx, 3);  // vertical ridges: sample along +x
    EXPECT_EQ(kRidgeDistanceTables.offsets[0][2].dy, -3);  // horizontal ridges: along -y
}

TEST(RidgeDistanceTables, ScaleAndSubSteps) {
    const std::pair<int, int> scales[] = {{0, 128}, {30, 181}, {29, 174}, {31, 174}, {60, 128}, {90, 181}, {119, 128}};
    for (auto [o, w] : scales) EXPECT_EQ(kRidgeDistanceTables.sampleScale[o], w) << o;
    EXPECT_EQ(kRidgeDistanceTables.subStep[0][0], 0);
    for (int s = 1; s < 64; ++s)
        for (int d = 0; d <= std::min(s, 31); ++d)
            ASSERT_EQ(kRidgeDistanceTables.subStep[s][d], std::min(2.0, std::floor(4.0 * d / s + 0.5)))
                << s << " " << d;
}

TEST(EnhancementKernels, ReflectedRows) {
    const auto &bank = kEnhancementKernels.taps[1];
    // 45 to 90 degrees: (dx, dy) -> (-dy, -dx); 90 to 180: dy negated.
    EXPECT_EQ(bank[20][1].dx, 2);
    EXPECT_EQ(bank[20][1].dy, 0);
    EXPECT_EQ(bank[20][0].dx, 0);
    EXPECT_EQ(bank[20][0].dy, -1);
    EXPECT_EQ(bank[39][2].dy, 3);
    EXPECT_EQ(bank[39][2].weight, -141);
    const std::pair<int, int> rows[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {116, 39}, {118, 39}, {119, 0}};
    for (auto [o, row] : rows) EXPECT_EQ(kEnhancementKernels.rowOfOrientation[o], row) << o;
}

TEST(LineKernels, DerivedRows) {
    // Row 60 - o exchanges dx and dy; row 120 - o negates dx.
    EXPECT_EQ(kLineKernels.rows[60].taps[4].dx, 0);
    EXPECT_EQ(kLineKernels.rows[60].taps[4].dy, 5);
    EXPECT_EQ(kLineKernels.rows[90].taps[0].dx, -1);
    EXPECT_EQ(kLineKernels.rows[90].taps[0].dy, 1);
    EXPECT_EQ(kLineKernels.rows[119].centre, 46);
    EXPECT_EQ(kLineKernels.rows[119].taps[5].dx, -4);
}

TEST(NeighbourCodes, CrossingNumbersAndSteps) {
    // N 1, NE 2, E 4, SE 8, S 16, SW 32, W 64, NW 128; a set bit is a white neighbour.
    struct Case {
        int code, crossings, stepX, stepY;
    };
    const Case cases[] = {
        {255, 0, 0, 0},                   // isolated pixel
        {255 & ~4, 1, 1, 0},              // line end, black to the east
        {255 & ~2, 1, 1, -1},             // only the diagonal NE is black
        {255 & ~(4 | 64), 2, 1, 0},       // horizontal line pixel
        {255 & ~(1 | 8 | 32), 3, 0, -1},  // branching into N, SE and SW
        {0, 0, 0, -1},                    // inside a black area
        {255 & ~(2 | 4), 1, 1, 0},        // two adjacent black neighbours make one run
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kNeighbourCodes.crossings[c.code], c.crossings) << c.code;
        EXPECT_EQ(kNeighbourCodes.stepX[c.code], c.stepX) << c.code;
        EXPECT_EQ(kNeighbourCodes.stepY[c.code], c.stepY) << c.code;
    }
    EXPECT_EQ(RotateHalfTurn(1), 16);
    EXPECT_EQ(RotateHalfTurn(128 | 4), 8 | 64);
}

}  // namespace
}  // namespace ridgematch
