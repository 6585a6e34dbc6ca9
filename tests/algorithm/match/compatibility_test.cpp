#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "match/geomap/compatibility.h"
#include "match/geomap/groups.h"
#include "match/geomap/map_work.h"
#include "match/minutia_set.h"
#include "minutia_records.h"
#include "tables/constant_tables.h"

namespace ridgematch::geomap {
namespace {

bool Bit(std::span<const std::uint64_t> row, int i) { return (row[i >> 6] >> (i & 63)) & 1; }

// Relations are tested many entries at a time, a block of lanes and a word of
// bits each: a pair must relate the same wherever it stands in a list, and on
// its own.
TEST(Compatibility, APairRelatesTheSameAtAnyPlaceInTheList) {
    UseConstantTables();
    std::mt19937 random(11);
    const auto print = testing::RandomPrint(random, 60);
    auto work = std::make_unique<GeoMapWork>();
    auto directions = std::make_unique<PairDirections>();
    ASSERT_EQ(DecompressFeature(testing::MakeRecord(print).data(), &work->templ.minutiae), 0);
    ASSERT_EQ(DecompressFeature(testing::MakeRecord(testing::Impression(print, random, 3, 128, 180, 2, -3, 2)).data(),
                                &work->query.minutiae),
              0);
    MeasurePairDirections(work->templ.minutiae, *directions);
    ASSERT_GT(AnaTempleDataA(work->templ, *directions), 0);
    MeasurePairDirections(work->query.minutiae, *directions);
    ASSERT_GT(AnaQueryDataA(work->query, *directions), 0);

    // Likely correspondences first, then random ones, some sharing a minutia
    // with earlier entries; 141 entries leave a partial last block and word.
    std::vector<Correspondence> list;
    const int common = std::min<int>(work->templ.minutiae.count, work->query.minutiae.count);
    for (int k = 0; k < common; ++k) list.push_back({std::uint32_t(k), std::uint32_t(k), 1});
    std::uniform_int_distribution<int> templateMinutia(0, work->templ.minutiae.count - 1),
        queryMinutia(0, work->query.minutiae.count - 1);
    while (list.size() < 141)
        list.push_back({std::uint32_t(templateMinutia(random)), std::uint32_t(queryMinutia(random)), 1});
    const int n = static_cast<int>(list.size());

    const GeoMapTables &tables = kGeoMapTables;
    GroupMatrices whole, pair;
    ASSERT_TRUE(whole.Prepare(n));
    AllignB(work->query, work->templ, list, whole, tables);
    int compatible = 0, conflicting = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_FALSE(Bit(whole.ConflictRow(i), i)) << i;
        for (int j = i + 1; j < n; ++j) {
            const Correspondence two[] = {list[i], list[j]};
            ASSERT_TRUE(pair.Prepare(2));
            AllignB(work->query, work->templ, two, pair, tables);
            const bool conflict = Bit(pair.ConflictRow(0), 1), adjacent = Bit(pair.AdjacentRow(0), 1);
            ASSERT_EQ(Bit(pair.ConflictRow(1), 0), conflict);
            EXPECT_EQ(Bit(whole.ConflictRow(i), j), conflict) << i << "," << j;
            EXPECT_EQ(Bit(whole.ConflictRow(j), i), conflict) << i << "," << j;
            EXPECT_EQ(Bit(whole.AdjacentRow(i), j), adjacent) << i << "," << j;
            EXPECT_EQ(Bit(whole.AdjacentRow(j), i), adjacent) << i << "," << j;
            if (!conflict) {
                EXPECT_EQ(whole.Compat(i, j), pair.Compat(0, 1)) << i << "," << j;
                EXPECT_EQ(whole.Compat(j, i), pair.Compat(0, 1)) << i << "," << j;
            }
            if (list[i].templ == list[j].templ || list[i].query == list[j].query) {
                EXPECT_TRUE(conflict) << i << "," << j;
            }
            compatible += adjacent;
            conflicting += conflict;
        }
    }
    // Both kinds must be well represented for the comparison to mean anything.
    EXPECT_GT(compatible, 200);
    EXPECT_GT(conflicting, 2000);
}

// A group's score: each member's weight times its summed compatibility with the
// others, the product wrapping in 32 bits, for groups of every size up to a few
// blocks of rows and in any member order.
TEST(Compatibility, GroupScoreSumsEachMembersWrappedProduct) {
    constexpr int n = 11;
    GroupMatrices matrices;
    ASSERT_TRUE(matrices.Prepare(n));
    std::vector<Correspondence> list;
    for (int i = 0; i < n; ++i) {
        // One weight large enough for its products to wrap.
        list.push_back({std::uint32_t(i), std::uint32_t(i), i == 3 ? 0x40000000u : std::uint32_t(7 * i + 1)});
        for (int j = 0; j < n; ++j) matrices.Compat(i, j) = i == j ? 0 : std::uint32_t(3 * (i + j) + 1);
    }
    const std::uint16_t order[n] = {9, 3, 0, 10, 5, 1, 7, 2, 8, 4, 6};
    for (int size = 1; size <= n; ++size) {
        const std::span<const std::uint16_t> members(order, size);
        double expected = 0;
        for (const std::uint16_t i : members) {
            std::uint32_t sum = 0;
            for (const std::uint16_t j : members) sum += matrices.Compat(i, j);
            expected += static_cast<double>(list[i].weight * sum);
        }
        EXPECT_EQ(GroupScore(matrices, list, members), expected) << size;
    }
    // Members 9, 3 and 0: member 3's 2^30 * (37 + 10) wraps to 3 * 2^30.
    EXPECT_EQ(GroupScore(matrices, list, std::span<const std::uint16_t>(order, 3)),
              64.0 * (37 + 28) + 3.0 * 1073741824.0 + 1.0 * (28 + 10));
}

}  // namespace
}  // namespace ridgematch::geomap
