// The fast inner routines of the comparison against the plain rules they stand
// for: a slip in a lane mask or a quadrant would change scores only for some
// prints, so they are checked over whole domains rather than by example.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "match/angles.h"
#include "match/barmatch/bar_pairing.h"
#include "match/cell_index.h"
#include "match/pair_direction.h"
#include "math/arctangent.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

TEST(MatchKernels, PairDirectionIsTheArctangentForEveryOffsetInTheImage) {
    UseConstantTables();
    const OffsetDirections &table = ImageOffsetDirections();
    // Every offset within an image, and beyond it where the general routine takes over.
    for (int dx = -520; dx <= 520; ++dx)
        for (int dy = -520; dy <= 520; ++dy)
            ASSERT_EQ(PairDirection(table, dx, dy), Calc_ATan_256A(dx, dy)) << dx << "," << dy;
    const std::pair<int, int> far[] = {{65535, 1}, {-65535, 65535}, {65536, 3}, {-100000, -7}, {5, 1 << 20}};
    for (auto [dx, dy] : far) EXPECT_EQ(PairDirection(table, dx, dy), Calc_ATan_256A(dx, dy)) << dx << "," << dy;
}

// Sets within the image take the unchecked lookup, a set with a point beyond it
// the checked one; both must give every pair the arctangent of its offset.
TEST(MatchKernels, PairDirectionsOfASetAreTheArctangentsOfItsOffsets) {
    UseConstantTables();
    std::mt19937 random(3);
    for (const bool beyond : {false, true}) {
        tagST_MPSetA set{};
        set.count = 60;
        for (int i = 0; i < set.count; ++i)
            set.points[i] = {static_cast<std::int16_t>(std::uniform_int_distribution(0, 255)(random)),
                             static_cast<std::int16_t>(std::uniform_int_distribution(0, 359)(random)), 1, 0};
        set.points[0] = {0, 0, 1, 0};
        set.points[1] = {255, 359, 1, 0};  // the farthest offsets an image holds
        if (beyond) set.points[7] = {-300, 700, 1, 0};
        auto directions = std::make_unique<PairDirections>();
        MeasurePairDirections(set, *directions);
        for (int i = 0; i < set.count; ++i)
            for (int j = i + 1; j < set.count; ++j)
                ASSERT_EQ(directions->forward[i][j],
                          Calc_ATan_256A(set.points[j].x - set.points[i].x, set.points[j].y - set.points[i].y))
                    << i << "," << j << (beyond ? " beyond" : "");
    }
}

TEST(MatchKernels, FoldedAngleAboveAgreesWithTheFoldedDifference) {
    for (const int limit : {0, 12, 14, 15, 32, 34, 127})
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(FoldedAngleAbove(a, b, limit), FoldedAngleDiff(a, b) > limit)
                    << a << "," << b << "," << limit;
}

struct ShapedBar {
    int length, firstRel, secondRel;
};

// Random segments 20..longest long, each as two directed bars (entries 2k and
// 2k + 1), the way both stages list their query bars; sorted by length when asked.
std::vector<ShapedBar> RandomSegments(std::mt19937 &random, int segments, int longest, bool sorted) {
    std::vector<ShapedBar> forward(static_cast<std::size_t>(segments));
    for (ShapedBar &b : forward)
        b = {std::uniform_int_distribution(20, longest)(random), std::uniform_int_distribution(0, 255)(random),
             std::uniform_int_distribution(0, 255)(random)};
    if (sorted) std::ranges::stable_sort(forward, {}, &ShapedBar::length);
    std::vector<ShapedBar> bars;
    for (const ShapedBar &b : forward) {
        bars.push_back(b);
        bars.push_back({b.length, b.secondRel, b.firstRel});
    }
    return bars;
}

// Each cell lists exactly the bars whose angles reach it within the tolerance,
// in array order, and the step starts split a length-sorted cell where its
// bars reach the next length step.
TEST(MatchKernels, CellIndexListsEveryBarWhereItsAnglesReach) {
    std::mt19937 random(11);
    constexpr int kSteps = 9;
    auto stepOf = [](const ShapedBar &b) { return (b.length - 20) / 16; };
    for (const int tolerance : {11, 12}) {
        const std::vector<ShapedBar> bars = RandomSegments(random, 1200, 160, true);
        auto index = std::make_unique<CellIndex<4 * 2400>>();
        std::uint16_t stepStarts[kCellCount][kSteps + 1];
        BuildCellIndex<kSteps>(std::span<const ShapedBar>(bars), tolerance, stepOf, *index, stepStarts);
        for (int cell = 0; cell < kCellCount; ++cell) {
            std::vector<std::uint16_t> expected;
            for (std::size_t i = 0; i < bars.size(); ++i) {
                auto reaches = [&](int rel, int sector) {
                    for (int d = -tolerance; d <= tolerance; ++d)
                        if (((rel + d) & 255) >> 5 == sector) return true;
                    return false;
                };
                if (reaches(bars[i].firstRel, cell / 8) && reaches(bars[i].secondRel, cell % 8))
                    expected.push_back(static_cast<std::uint16_t>(i));
            }
            const auto listed = index->Cell(cell);
            ASSERT_EQ(std::vector<std::uint16_t>(listed.begin(), listed.end()), expected) << "cell " << cell;
            const int begin = index->start[cell];
            EXPECT_EQ(stepStarts[cell][0], begin);
            EXPECT_EQ(stepStarts[cell][kSteps], begin + static_cast<int>(listed.size()));
            for (int step = 0; step <= kSteps; ++step)
                for (std::size_t k = 0; k < listed.size(); ++k)
                    ASSERT_EQ(begin + static_cast<int>(k) >= stepStarts[cell][step], stepOf(bars[listed[k]]) >= step)
                        << "cell " << cell << " step " << step;
        }
    }
}

// Every bar of every cell against template bars of every kind, for the rules of
// both stages: the lanes must find exactly the bars the rule names, in cell order.
TEST(MatchKernels, CellScanFindsExactlyTheAlikeBars) {
    std::mt19937 random(5);
    const std::vector<ShapedBar> bars = RandomSegments(random, 750, 180, false);
    const BarShapeRule candidateRule{15, 12, 1155, 44, 30, 165};
    for (const BarShapeRule &rule : {barmatch::kBarShapeRule, candidateRule}) {
        auto index = std::make_unique<CellIndex<4 * 1500>>();
        const std::size_t used = bars.size();
        BuildCellIndex(std::span<const ShapedBar>(bars), rule.maxAngleGap + 1, *index);
        for (int k = 0; k < 3000; ++k) {
            const ShapedBar t = bars[static_cast<std::size_t>(k) % used];
            const ShapedBar probe = k < 1500 ? t
                                             : ShapedBar{std::uniform_int_distribution(20, 180)(random),
                                                         std::uniform_int_distribution(0, 255)(random),
                                                         std::uniform_int_distribution(0, 255)(random)};
            const int cell = CellOf(probe.firstRel, probe.secondRel);
            std::vector<std::tuple<int, int, int, int>> expected, found;
            for (const std::uint16_t qi : index->Cell(cell)) {
                const ShapedBar &q = bars[qi];
                const int dl = std::abs(q.length - probe.length);
                const int dA = SignedAngleDiff(probe.firstRel, q.firstRel),
                          dB = SignedAngleDiff(probe.secondRel, q.secondRel);
                const int sim = rule.base - rule.perLength * dl - rule.perAngle * (std::abs(dA) + std::abs(dB));
                if (dl <= rule.maxLengthGap && std::abs(dA) <= rule.maxAngleGap && std::abs(dB) <= rule.maxAngleGap &&
                    sim > rule.above)
                    expected.emplace_back(qi, sim, dA, dB);
            }
            ForEachAlikeBar(*index, cell, probe.length, probe.firstRel, probe.secondRel, rule,
                            [&](std::uint16_t qi, int sim, int dA, int dB) { found.emplace_back(qi, sim, dA, dB); });
            ASSERT_EQ(found, expected) << "probe " << k;
        }
    }
}

}  // namespace
}  // namespace ridgematch
