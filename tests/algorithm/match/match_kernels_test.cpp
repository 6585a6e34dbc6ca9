// The fast inner routines of the comparison against the plain rules they stand
// for: a slip in a lane mask or a quadrant would change scores only for some
// prints, so they are checked over whole domains rather than by example.
#include <gtest/gtest.h>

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

TEST(MatchKernels, FoldedAngleAboveAgreesWithTheFoldedDifference) {
    for (const int limit : {0, 12, 14, 15, 32, 34, 127})
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(FoldedAngleAbove(a, b, limit), FoldedAngleDiff(a, b) > limit) << a << "," << b << "," << limit;
}

struct ShapedBar {
    int length, firstRel, secondRel;
};

// Every bar of every cell against template bars of every kind, for the rules of
// both stages: the lanes must find exactly the bars the rule names, in cell order.
TEST(MatchKernels, CellScanFindsExactlyTheAlikeBars) {
    std::mt19937 random(5);
    std::vector<ShapedBar> bars(1500);
    for (ShapedBar &b : bars)
        b = {std::uniform_int_distribution(20, 180)(random), std::uniform_int_distribution(0, 255)(random),
             std::uniform_int_distribution(0, 255)(random)};
    const BarShapeRule candidateRule{15, 12, 1155, 44, 30, 165};
    for (const BarShapeRule &rule : {barmatch::kBarShapeRule, candidateRule}) {
        auto index = std::make_unique<CellIndex<4 * 1500>>();
        // A cell count that is no multiple of the lane count leaves partial last lanes.
        const std::size_t used = 1499;
        BuildCellIndex(std::span<const ShapedBar>(bars.data(), used), rule.maxAngleGap + 1, *index);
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
                const int dA = SignedAngleDiff(probe.firstRel, q.firstRel), dB = SignedAngleDiff(probe.secondRel, q.secondRel);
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
