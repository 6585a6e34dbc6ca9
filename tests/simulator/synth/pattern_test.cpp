/*
 * Checks the geometry that prints are grown from: the orientation field, the ridge period map and
 * the Gabor kernels. The field tests choose one finger of seed 1 for each pattern class, build its
 * field and walk circles around the singular points. The period test samples the map on a grid,
 * and the kernel test measures each chosen kernel's answer to ideal ridge waves. None of them
 * renders an image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "synth/det_math.h"
#include "synth/finger_pattern.h"
#include "synth/frequency_map.h"
#include "synth/gabor_bank.h"
#include "synth/orientation_field.h"

namespace fpsynth {
namespace {

using detmath::kPi;

// Poincare index of the orientation field on a circle about `centre`, walked with
// the angle increasing in image coordinates: +1/2 for a core, -1/2 for a delta.
double PoincareIndex(const OrientationField &field, Point centre, double radius) {
    // The walk ends at i = kSteps, back at its starting point, so the turns add up over a closed
    // loop. Steps must be short enough that the field turns by less than a quarter turn in each,
    // or a turn would be counted with the wrong sign.
    constexpr int kSteps = 96;
    double sum = 0.0, previous = field.At(centre.x + radius, centre.y);
    for (int i = 1; i <= kSteps; ++i) {
        const double a = 2.0 * kPi * i / kSteps;
        const double now = field.At(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
        // Orientations repeat after pi, so the difference is folded into -pi/2 .. pi/2. Going from
        // 3.10 to 0.05 is a raw change of -3.05 but counts as about +0.09.
        sum += std::remainder(now - previous, kPi);
        previous = now;
    }
    // A field that turns by pi over the loop gives 1/2.
    return sum / (2.0 * kPi);
}

// Finds the nearest other core or delta, skipping p by its exact coordinates; 1e9 means there is
// none. Callers use 0.4 of this distance, at most 6 pixels, as the circle's radius, so that a
// circle holds one singular point only: a neighbour 10 pixels away gives radius 4.
double DistanceToOthers(const FingerPattern &pattern, Point p) {
    double nearest = 1e9;
    for (const auto *points : {&pattern.cores, &pattern.deltas})
        for (const Point &q : *points)
            if (q.x != p.x || q.y != p.y) nearest = std::min(nearest, std::hypot(q.x - p.x, q.y - p.y));
    return nearest;
}

// Fingers of seed 1 until every class has shown up, with their patterns.
std::map<PatternClass, std::uint32_t> OneFingerPerClass() {
    // emplace keeps the first finger found for a class. The search gives up after finger 399, so
    // the map may be incomplete and its size needs checking.
    std::map<PatternClass, std::uint32_t> found;
    for (std::uint32_t finger = 1; finger < 400 && found.size() < 5; ++finger)
        found.emplace(ChoosePattern(1, finger).kind, finger);
    return found;
}

TEST(OrientationField, SingularPointsHaveTheirPoincareIndex) {
    const auto fingers = OneFingerPerClass();
    ASSERT_EQ(fingers.size(), 5u) << "every pattern class occurs among the first fingers";
    const std::map<PatternClass, std::pair<std::size_t, std::size_t>> expectedCounts = {
        {PatternClass::Arch, {0, 0}},      {PatternClass::TentedArch, {1, 1}}, {PatternClass::LeftLoop, {1, 1}},
        {PatternClass::RightLoop, {1, 1}}, {PatternClass::Whorl, {2, 2}},
    };
    for (const auto &[kind, finger] : fingers) {
        const FingerPattern pattern = ChoosePattern(1, finger);
        const OrientationField field(pattern, 1, finger);
        SCOPED_TRACE(PatternClassName(kind));
        EXPECT_EQ(pattern.cores.size(), expectedCounts.at(kind).first);
        EXPECT_EQ(pattern.deltas.size(), expectedCounts.at(kind).second);
        for (const Point &c : pattern.cores)
            EXPECT_NEAR(PoincareIndex(field, c, std::min(6.0, 0.4 * DistanceToOthers(pattern, c))), 0.5, 1e-6);
        for (const Point &d : pattern.deltas)
            EXPECT_NEAR(PoincareIndex(field, d, std::min(6.0, 0.4 * DistanceToOthers(pattern, d))), -0.5, 1e-6);
        // Cores and deltas balance, as on every finger: the ridges far out run across.
        EXPECT_NEAR(PoincareIndex(field, {0.0, 0.0}, 220.0), 0.0, 1e-6);
    }
}

TEST(OrientationField, LoopsOpenAwayFromTheirDelta) {
    for (const auto &[kind, finger] : OneFingerPerClass()) {
        if (kind != PatternClass::LeftLoop && kind != PatternClass::RightLoop) continue;
        const FingerPattern pattern = ChoosePattern(1, finger);
        // Image x grows to the right and y downwards, so a positive side means the delta lies
        // right of the core, as a left loop requires.
        const double side = pattern.deltas[0].x - pattern.cores[0].x;
        EXPECT_EQ(side > 0.0, kind == PatternClass::LeftLoop) << PatternClassName(kind);
        EXPECT_GT(pattern.deltas[0].y, pattern.cores[0].y) << "deltas lie below the core";
    }
}

TEST(FrequencyMap, PeriodsStayWithinAdultRidgeSpacing) {
    for (std::uint32_t finger = 1; finger <= 20; ++finger) {
        const FrequencyMap map(3, finger);
        double lowest = 1e9, highest = 0.0;
        for (int y = -200; y <= 230; y += 10) {
            for (int x = -150; x <= 150; x += 10) {
                lowest = std::min(lowest, map.PeriodAt(x, y));
                highest = std::max(highest, map.PeriodAt(x, y));
            }
        }
        EXPECT_GE(lowest, kMinRidgePeriod) << "finger " << finger;
        EXPECT_LE(highest, kMaxRidgePeriod) << "finger " << finger;
        // A constant map would pass both bounds above, so the spread is checked as well.
        EXPECT_GT(highest - lowest, 0.2) << "the period varies over a finger";
    }
}

// Growth settles at the period a kernel answers most strongly; that must be the
// period the map asks for, for every direction.
TEST(GaborBank, KernelsRespondMostToTheirOwnPeriod) {
    const GaborBank &bank = GaborBank::Instance();
    // Correlates the kernel with a cosine and a sine wave of the given period and takes the
    // magnitude, so the result does not depend on where the ridges fall. Dividing by 1 << kShift
    // takes out the integer scale of the taps.
    auto response = [&](std::uint16_t index, double direction, double period) {
        const auto taps = bank.Kernel(index);
        double re = 0.0, im = 0.0;
        for (int row = 0; row < GaborBank::kRows; ++row) {
            for (int column = 0; column < GaborBank::kColumns; ++column) {
                const double dx = column - GaborBank::kRadius, dy = row - GaborBank::kRadius;
                // Signed distance from the line through the kernel's centre along direction. For
                // direction 0 it is just dy: ridges run horizontally and the wave varies down the
                // rows.
                const double across = -dx * std::sin(direction) + dy * std::cos(direction);
                re += taps[row * GaborBank::kColumns + column] * std::cos(2.0 * kPi * across / period);
                im += taps[row * GaborBank::kColumns + column] * std::sin(2.0 * kPi * across / period);
            }
        }
        return std::hypot(re, im) / (1 << GaborBank::kShift);
    };
    for (const double period : {8.0, 9.0, 10.0, 11.0}) {
        for (const double direction : {0.0, 0.4, kPi / 4, 2.0}) {
            const std::uint16_t index = GaborBank::KernelIndex(direction, period);
            double best = 0.0, bestPeriod = 0.0;
            for (double p = 6.0; p <= 14.0; p += 0.05) {
                if (const double r = response(index, direction, p); r > best) best = r, bestPeriod = p;
            }
            EXPECT_NEAR(bestPeriod, period, 0.35) << "period " << period << " direction " << direction;
            EXPECT_NEAR(best, 1.0, 0.05) << "unit gain at the matched period";
            EXPECT_NEAR(response(index, direction + kPi / 2, period), 0.0, 0.2) << "ridges across the kernel";
        }
    }
}

}  // namespace
}  // namespace fpsynth
