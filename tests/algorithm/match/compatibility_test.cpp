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
// bits each: a pair must relate the same wherever it stands in a list as on its
// own, and the strict relation follows from the others.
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
    // with earlier entries.
    std::vector<Correspondence> list;
    const int common = std::min<int>(work->templ.minutiae.count, work->query.minutiae.count);
    for (int k = 0; k < common; ++k) list.push_back({std::uint32_t(k), std::uint32_t(k), 1});
    std::uniform_int_distribution<int> templateMinutia(0, work->templ.minutiae.count - 1),
        queryMinutia(0, work->query.minutiae.count - 1);
    while (list.size() < 141)
        list.push_back({std::uint32_t(templateMinutia(random)), std::uint32_t(queryMinutia(random)), 1});

    // Every pair on its own.
    const int most = static_cast<int>(list.size());
    struct Relation {
        bool conflict, adjacent;
        std::uint32_t weight;
    };
    std::vector<Relation> alone(static_cast<std::size_t>(most) * most);
    const GeoMapTables &tables = kGeoMapTables;
    GroupMatrices pair;
    int compatible = 0, conflicting = 0;
    for (int i = 0; i < most; ++i) {
        for (int j = i + 1; j < most; ++j) {
            const Correspondence two[] = {list[i], list[j]};
            ASSERT_TRUE(pair.Prepare(2));
            AllignB(work->query, work->templ, two, pair, tables);
            const Relation r{Bit(pair.ConflictRow(0), 1), Bit(pair.AdjacentRow(0), 1), pair.Compat(0, 1)};
            ASSERT_EQ(Bit(pair.ConflictRow(1), 0), r.conflict);
            if (list[i].templ == list[j].templ || list[i].query == list[j].query) {
                EXPECT_TRUE(r.conflict) << i << "," << j;
            }
            alone[i * most + j] = alone[j * most + i] = r;
            compatible += r.adjacent;
            conflicting += r.conflict;
        }
    }
    // Both kinds must be well represented for the comparison to mean anything.
    EXPECT_GT(compatible, 200);
    EXPECT_GT(conflicting, 2000);

    // The same in lists ending at a word boundary and within a block.
    int strictPairs = 0, contradictedPairs = 0;
    for (const int n : {128, 141}) {
        GroupMatrices whole;
        ASSERT_TRUE(whole.Prepare(n));
        const std::span<const Correspondence> entries(list.data(), n);
        AllignB(work->query, work->templ, entries, whole, tables);
        BuildIdx(whole);
        for (int i = 0; i < n; ++i) {
            EXPECT_FALSE(Bit(whole.ConflictRow(i), i)) << i;
            for (int j = 0; j < n; ++j) {
                if (j == i) continue;
                const Relation &r = alone[i * most + j];
                ASSERT_EQ(Bit(whole.ConflictRow(i), j), r.conflict) << n << ": " << i << "," << j;
                ASSERT_EQ(Bit(whole.AdjacentRow(i), j), r.adjacent) << n << ": " << i << "," << j;
                if (!r.conflict) {
                    ASSERT_EQ(whole.Compat(i, j), r.weight) << n << ": " << i << "," << j;
                }
                // Strict: compatible, and no entry compatible with one of the two
                // conflicts with the other.
                bool strict = r.adjacent;
                for (int k = 0; k < n && strict; ++k) {
                    if (k == i || k == j) continue;
                    const Relation &ik = alone[i * most + k], &jk = alone[j * most + k];
                    strict = !(ik.adjacent && jk.conflict) && !(jk.adjacent && ik.conflict);
                }
                ASSERT_EQ(Bit(whole.StrictRow(i), j), strict) << n << ": " << i << "," << j;
                strictPairs += strict;
                contradictedPairs += r.adjacent && !strict;
            }
        }
    }
    EXPECT_GT(strictPairs, 50);
    EXPECT_GT(contradictedPairs, 50);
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
