/*
 * Exercises the bar matcher stage by stage on small hand-made prints and on seeded random ones. A
 * minutia list becomes a set, the set yields bars, and query and template bars are then paired,
 * after which the pairs vote for a rotation and a shift. Both geometry builders must run on their
 * minutiae before MakeAllBarPairs, and its pairs must exist before VoteRotation and GetAlignmentB
 * use them. Other cases go through VerifyMatch with whole records and expect zero for unreadable
 * or barless input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "match/barmatch/alignment.h"
#include "match/barmatch/bar_pairing.h"
#include "match/barmatch/geometry.h"
#include "match/verify_match.h"
#include "minutia_records.h"
#include "tables/constant_tables.h"

namespace ridgematch::barmatch {
namespace {

using testing::Minutia;

class BarAlignment : public ::testing::Test {
protected:
    // Runs before each test, so every case has the tables in place whichever subset or order is
    // run.
    void SetUp() override { UseConstantTables(); }

    static tagST_MPSetA Set(const std::vector<Minutia> &minutiae) {
        tagST_MPSetA set{};
        set.format = 3;
        // Nothing here checks the size: a caller must pass no more minutiae than the points array
        // holds, and points past the count stay zero.
        set.count = static_cast<std::int16_t>(minutiae.size());
        for (std::size_t i = 0; i < minutiae.size(); ++i)
            set.points[i] = {static_cast<std::int16_t>(minutiae[i].x), static_cast<std::int16_t>(minutiae[i].y), 1,
                             static_cast<std::uint8_t>(minutiae[i].direction)};
        return set;
    }
    static std::vector<tagST_PairBar> Bars(const std::vector<Minutia> &minutiae) {
        // Starts at full capacity because the fixed-extent span below needs exactly kMaxBars
        // elements; shrinking to the returned count then keeps the bars written at the front.
        std::vector<tagST_PairBar> bars(kMaxBars);
        const tagST_MPSetA set = Set(minutiae);
        auto directions = std::make_unique<PairDirections>();
        bars.resize(
            CreateLBarArrFromMinutiae(set, *directions, std::span<tagST_PairBar, kMaxBars>(bars.data(), kMaxBars)));
        return bars;
    }
};

TEST_F(BarAlignment, StoredAnglesTurnIntoDirections) {
    // The stored angle is in degrees and runs the opposite way to a direction, which has 256
    // steps: 90 degrees are 64 steps, giving 256 - 64 = 192. Zero must stay 0 and not become 256.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 255}, {359, 1}, {90, 192}, {270, 64}, {180, 128}};
    for (auto [stored, direction] : cases) EXPECT_EQ(DirectionFromStoredAngle(stored), direction) << stored;
}

TEST_F(BarAlignment, RecordsThatCannotBeDecodedCompareAsZero) {
    std::mt19937 random(7);
    const auto good = testing::MakeRecord(testing::RandomPrint(random, 30));
    // Byte 1 of a record holds the minutia count; the counts 6 and 101 used below must both be
    // refused.
    auto withCount = [&](int count) {
        auto r = good;
        r[1] = static_cast<std::uint8_t>(count);
        return r;
    };
    // Overwrites slot 3 alone, so a refusal can only come from the y or angle given here. For
    // both, 359 is the last value accepted and 360 is refused.
    auto withSlot = [&](int y, int angle) {
        auto r = good;
        testing::WriteSlot(r, 3, 100, y, angle);
        return r;
    };
    auto withFormat = good;
    withFormat[0] = 2;
    const testing::Record bad[] = {withCount(6), withCount(101), withSlot(360, 10), withSlot(100, 360), withFormat};
    auto workspace = std::make_unique<std::uint8_t[]>(kMatchWorkspaceSize);
    // Shows that the unaltered record does match itself, without which the zeros below would prove
    // nothing. The workspace is reused throughout, so each comparison also starts from what the
    // last one left in it.
    EXPECT_GT(VerifyMatch(workspace.get(), good.data(), good.data()), 0.5f);
    for (const auto &record : bad) {
        // A bad record must give zero in either position, since each side is decoded separately.
        EXPECT_EQ(VerifyMatch(workspace.get(), record.data(), good.data()), 0.0f);
        EXPECT_EQ(VerifyMatch(workspace.get(), good.data(), record.data()), 0.0f);
    }
    // One changed slot among 30 minutiae costs little, so a score above 0.5 means the record with
    // the limit values was decoded and compared.
    EXPECT_GT(VerifyMatch(workspace.get(), withSlot(359, 359).data(), good.data()), 0.5f);
}

TEST_F(BarAlignment, BarsDescribeTheSegmentFromBothEnds) {
    // Directions 0 and 64; the segment runs along +x.
    const auto bars = Bars({{50, 50, 0}, {80, 50, 64}});
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].first, 0);
    EXPECT_EQ(bars[0].second, 1);
    EXPECT_EQ(bars[0].length, 30);
    EXPECT_EQ(bars[0].angle, 0);
    EXPECT_EQ(bars[0].firstRel, 0);
    EXPECT_EQ(bars[0].secondRel, 64);  // 0 + 128 - 64
    // Reversing adds half a turn to the angle, 0 + 128 = 128, and swaps the relative angles
    // without changing them, as each is measured from its own end.
    const tagST_PairBar reverse = Reversed(bars[0]);
    EXPECT_EQ(reverse.angle, 128);
    EXPECT_EQ(reverse.firstRel, 64);
    EXPECT_EQ(reverse.secondRel, 0);
}

TEST_F(BarAlignment, OnlySegmentsOf20To160AlongBothAxesFormBars) {
    // The 113 x 120 case stays below 160 on each axis and still forms no bar, so the limit holds
    // for the length itself and not just for the axis distances.
    const std::pair<Minutia, int> cases[] = {
        {{119, 100, 0}, 0},  // 19 apart
        {{120, 100, 0}, 1},  // 20
        {{200, 190, 0}, 1},  // 134 long
        {{260, 100, 0}, 1},  // 160 along x
        {{261, 100, 0}, 0},  // 161
        {{213, 220, 0}, 0},  // 113 x 120: 164 long
        {{200, 220, 0}, 1},  // 100 x 120: 156 long
    };
    for (auto [other, expected] : cases)
        EXPECT_EQ(Bars({{100, 100, 0}, other}).size(), static_cast<std::size_t>(expected)) << other.x << "," << other.y;
}

TEST_F(BarAlignment, EachSectorKeepsItsShortestBarAndTheFirstOfEqualOnes) {
    // Seen from minutia 0 (direction 0) the others all lie in the sector of
    // relative angles 0..7; it keeps the nearest, of two equally near the first.
    auto fromFirst = [](const std::vector<tagST_PairBar> &bars) {
        // Bars between the other minutiae may exist as well; only those starting at minutia 0 tell
        // what its sector kept.
        std::vector<int> ends;
        for (const auto &b : bars)
            if (b.first == 0) ends.push_back(b.second);
        return ends;
    };
    // The distances are about 40, 30 and 60, so minutia 2 wins although minutia 1 comes first.
    EXPECT_EQ(fromFirst(Bars({{50, 50, 0}, {90, 51, 128}, {80, 50, 128}, {110, 52, 128}})), std::vector<int>{2});
    // 84 and 13 along the axes give exactly 85, as 7056 + 169 = 7225, so this is a true tie and
    // not one made by rounding.
    EXPECT_EQ(fromFirst(Bars({{50, 50, 0}, {135, 50, 128}, {134, 63, 128}})), std::vector<int>{1});  // both 85 long
}

TEST_F(BarAlignment, PrintWithoutBarsComparesAsZero) {
    std::vector<Minutia> scattered;  // every two at least 161 apart along an axis, or closer than 20
    // Even entries stand at x 10 with y 10 to 25, odd ones at x 210 with y 180 to 195: at most 15
    // apart within a column and 200 across. Eight minutiae are also more than the six that would
    // compare as zero on the count alone.
    for (int i = 0; i < 8; ++i) scattered.push_back({(i % 2) * 200 + 10, (i / 2) * 5 + 10 + (i % 2) * 170, 0});
    auto workspace = std::make_unique<std::uint8_t[]>(kMatchWorkspaceSize);
    std::mt19937 random(3);
    const auto print = testing::MakeRecord(testing::RandomPrint(random, 30));
    const auto empty = testing::MakeRecord(scattered);
    EXPECT_EQ(VerifyMatch(workspace.get(), empty.data(), print.data()), 0.0f);
    EXPECT_EQ(VerifyMatch(workspace.get(), print.data(), empty.data()), 0.0f);
}

TEST_F(BarAlignment, QueryBarsSortByLengthWithReversesBesideThem) {
    std::mt19937 random(11);
    auto query = std::make_unique<tagST_QueryGeoInfo>();
    query->minutiae = Set([&] {
        std::vector<Minutia> v;
        for (const auto &m : testing::RandomPrint(random, 60, 12)) v.push_back(m);
        return v;
    }());
    ASSERT_NE(MakeQueryGeoInfo(*query), 0);
    const auto bars = query->Bars();
    // Generated afresh from the points held in the query, so that first and second index the same
    // minutiae in both lists.
    const auto generated = Bars([&] {
        std::vector<Minutia> v;
        for (int i = 0; i < query->minutiae.count; ++i)
            v.push_back(
                {query->minutiae.points[i].x, query->minutiae.points[i].y, query->minutiae.points[i].direction});
        return v;
    }());
    // Each segment is stored twice: its forward bar at an even index and the reverse right after
    // it.
    ASSERT_EQ(bars.size(), 2 * generated.size());
    // A bar is identified by its two minutiae; its place in the generated list serves as its
    // generation order.
    auto position = [&](const tagST_PairBar &b) {
        return std::find_if(generated.begin(), generated.end(),
                            [&](const auto &g) { return g.first == b.first && g.second == b.second; }) -
               generated.begin();
    };
    // Steps from one forward bar to the next. Writing the bound as k + 2 < size keeps b in range
    // and avoids an unsigned underflow on a short list.
    for (std::size_t k = 0; k + 2 < bars.size(); k += 2) {
        const tagST_PairBar &a = bars[k], &b = bars[k + 2];
        ASSERT_LE(a.length, b.length);
        if (a.length == b.length) {
            EXPECT_GT(position(a), position(b)) << "equal lengths keep reverse generation order";
        }
        const tagST_PairBar r = Reversed(a);
        EXPECT_TRUE(bars[k + 1].first == r.first && bars[k + 1].firstRel == r.firstRel && bars[k + 1].angle == r.angle);
    }
    // Every query bar within 10 steps of a bar's relative angles sits in that bar's cell,
    // in ascending length.
    for (int a = 0; a < 256; a += 5) {
        // Steps of 5 and 7 sample 52 x 37 = 1924 angle pairs instead of all 65536.
        for (int b = 0; b < 256; b += 7) {
            // A cell holds indices into bars, not bars, which is why the order check looks the
            // lengths up.
            const auto cell = query->cells.Cell(CellOf(a, b));
            EXPECT_TRUE(std::is_sorted(cell.begin(), cell.end(),
                                       [&](auto x, auto y) { return bars[x].length < bars[y].length; }));
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const bool near = std::abs(SignedAngleDiff(a, bars[i].firstRel)) <= 10 &&
                                  std::abs(SignedAngleDiff(b, bars[i].secondRel)) <= 10;
                // Checked one way only: a near bar must be in the cell, but the cell may hold
                // farther ones too.
                if (near) {
                    EXPECT_NE(std::find(cell.begin(), cell.end(), i), cell.end()) << a << "," << b << ": " << i;
                }
            }
        }
    }
}

TEST_F(BarAlignment, BarCountNormalisation) {
    // The sum is scaled once per side, by 100 / query bars and 50 / template bars, each cut to a
    // whole number: 1000 * 100 / 101 = 990 and 1000 * 50 / 51 = 980. Adding 512 before dividing by
    // 1024 rounds to nearest, which is what lifts the sum of 9 from 0.95 to 1.
    const std::tuple<int, int, int, int> cases[] = {
        // sum, query bars, template bars, score
        {1000, 200, 100, 53},                       // (500 + 500) * 54 / 1024
        {1000, 100, 50, 105},                       // no scaling at or below 100 and 50
        {1000, 101, 51, 104},                       // 990 + 980
        {0, 400, 200, 0},          {9, 10, 10, 1},  // (18 * 54 + 512) / 1024
        {100000, 3400, 1700, 310},                  // (2941 + 2941) * 54 / 1024
    };
    for (auto [sum, q, t, score] : cases)
        EXPECT_EQ(NormaliseByBarCounts(sum, q, t), score) << sum << "," << q << "," << t;
}

TEST_F(BarAlignment, RotationPeakWrapsAroundZero) {
    std::array<std::int32_t, kRotationBins> histogram{};
    // Bins 254 and 2 lie 2 steps either side of 0, so equal votes must meet at 0; a plain mean of
    // the bin numbers would give 128.
    histogram[254] = 10;
    histogram[2] = 10;
    EXPECT_EQ(Determine_of_Rotation_AngleB(histogram), 0);
    histogram = {};
    // Weighted around zero: (30 * -2 + 10 * 2) / 40 = -1, which is bin 255.
    histogram[254] = 30;
    histogram[2] = 10;
    EXPECT_EQ(Determine_of_Rotation_AngleB(histogram), 255);
    histogram = {};
    EXPECT_EQ(Determine_of_Rotation_AngleB(histogram), 0);
}

TEST_F(BarAlignment, TranslationWinnerIsTheFirstGreatestWindow) {
    std::array<std::int32_t, kShiftBins> histogram{};
    histogram[700] = 5;
    histogram[720] = 5;
    EXPECT_EQ(EstimateMoveVector(histogram, 700, 720, 768), 700);  // the search starts at the lowest bin used
    // A window reaches 5 bins to either side, so only centres 715 (710 to 720) and 716 (711 to
    // 721) cover both this vote and the one at 720. Their 6 beats the 5 around bin 700, and the
    // first of them wins.
    histogram[711] = 1;
    EXPECT_EQ(EstimateMoveVector(histogram, 700, 720, 768), 715);  // windows 715 and 716 hold 1 + 5
    histogram = {};
    histogram[2] = 9;
    EXPECT_EQ(EstimateMoveVector(histogram, 2, 2, 768), 0);  // nothing inside 5..1530
}

TEST_F(BarAlignment, EqualTemplateBarsPairTheEarlierOne) {
    // The template holds two copies of one segment; the query holds it once.
    const std::vector<Minutia> pair{{50, 50, 0}, {80, 50, 0}}, copy{{50, 200, 0}, {80, 200, 0}};
    for (bool copyFirst : {false, true}) {
        auto info = std::make_unique<tagST_MatchInfoA>();
        std::vector<Minutia> templ = copyFirst ? copy : pair;
        // Whichever segment goes in first gets indices 0 and 1, so the expected bar is the same in
        // both rounds while its position in the print changes.
        templ.insert(templ.end(), (copyFirst ? pair : copy).begin(), (copyFirst ? pair : copy).end());
        info->query.minutiae = Set({{120, 100, 0}, {150, 100, 0}});
        info->templ.minutiae = Set(templ);
        ASSERT_NE(MakeQueryGeoInfo(info->query), 0);
        ASSERT_NE(MakeTempleGeoInfo(info->templ), 0);
        int count;
        EXPECT_GT(MakeAllBarPairs(*info, info->rotationFree, &count), 0);
        // The template also forms bars of about 150 between its two segments; a count of 1 shows
        // that neither those nor the second copy gets a pair.
        ASSERT_EQ(count, 1);
        const tagST_PairBar &chosen = info->templ.bars[info->rotationFree.pairs[0].templateBar];
        EXPECT_EQ(chosen.first, 0) << "copy first: " << copyFirst;
        EXPECT_EQ(chosen.second, 1);
        EXPECT_EQ(info->rotationFree.pairs[0].similarity, 1153);
    }
}

TEST_F(BarAlignment, ASegmentAlikeBothWaysPairsThroughItsForwardDirection) {
    // Each minutia points at the other, so the segment has the same shape both
    // ways and the template's bar is equally similar to both of the query's
    // directions: the template bar takes the first, and on equal weights a
    // segment's forward direction keeps its partner.
    auto info = std::make_unique<tagST_MatchInfoA>();
    info->query.minutiae = Set({{120, 100, 0}, {150, 100, 128}});
    info->templ.minutiae = Set({{50, 50, 0}, {80, 50, 128}});
    ASSERT_NE(MakeQueryGeoInfo(info->query), 0);
    ASSERT_NE(MakeTempleGeoInfo(info->templ), 0);
    // One segment gives two query bars, the forward one at index 0 and its reverse at 1.
    ASSERT_EQ(info->query.barCount, 2);
    // Confirms the tie the test depends on: the relative angles are 0 - 0 = 0 and 0 + 128 - 128 =
    // 0, so swapping them changes nothing.
    ASSERT_EQ(info->query.bars[0].firstRel, info->query.bars[1].firstRel);
    ASSERT_EQ(info->query.bars[0].secondRel, info->query.bars[1].secondRel);
    int count;
    EXPECT_GT(MakeAllBarPairs(*info, info->rotationFree, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(info->rotationFree.pairs[0].queryBar, 0);
    EXPECT_EQ(info->rotationFree.pairs[0].similarity, 1153);
}

}  // namespace
}  // namespace ridgematch::barmatch

namespace ridgematch::barmatch {
namespace {

TEST_F(BarAlignment, AlignedPairingIsTheSameFromRecordedOrWalkedCandidates) {
    std::mt19937 random(21);
    const auto print = testing::RandomPrint(random, 60, 12);
    const auto other = testing::Impression(print, random, 20, 128, 180, 6, -9, 2);
    auto recorded = std::make_unique<tagST_MatchInfoA>();
    recorded->query.minutiae = Set(print);
    recorded->templ.minutiae = Set(other);
    ASSERT_NE(MakeQueryGeoInfo(recorded->query), 0);
    ASSERT_NE(MakeTempleGeoInfo(recorded->templ), 0);
    int count;
    ASSERT_GT(MakeAllBarPairs(*recorded, recorded->rotationFree, &count), 0);
    // Without a complete candidate list both runs would walk, and the comparison would show
    // nothing.
    ASSERT_TRUE(recorded->candidates.complete);
    // Copied after the first pairing, so both blocks hold the same bars and rotation-free pairs
    // and differ in this flag alone.
    auto walked = std::make_unique<tagST_MatchInfoA>(*recorded);
    walked->candidates.complete = false;  // as when more candidates were found than fit
    std::array<std::int32_t, kRotationBins> rotations{};
    VoteRotation(*recorded, recorded->rotationFree, rotations);
    tagST_MATCH_RESULT a{}, b{};
    // Both results start from one rotation, so any difference has to come from how the candidates
    // are found.
    a.rotation = b.rotation = static_cast<std::uint16_t>(Determine_of_Rotation_AngleB(rotations));
    // The bins are not cleared between the two calls, so the second one receives them as the first
    // left them.
    std::vector<std::int32_t> histogram(2 * kShiftBins);
    const std::span<std::int32_t, 2 * kShiftBins> bins(histogram.data(), histogram.size());
    const int scoreA = GetAlignmentB(*recorded, bins, a, 0);
    const int scoreB = GetAlignmentB(*walked, bins, b, 0);
    EXPECT_GT(scoreA, 0);
    EXPECT_EQ(scoreA, scoreB);
    // Must stop the test on a mismatch, as the loop below indexes both lists by one count. Pairs
    // are compared by position, so their order has to agree too.
    ASSERT_EQ(recorded->aligned.count, walked->aligned.count);
    for (int i = 0; i < recorded->aligned.count; ++i) {
        EXPECT_EQ(recorded->aligned.pairs[i].templateBar, walked->aligned.pairs[i].templateBar);
        EXPECT_EQ(recorded->aligned.pairs[i].queryBar, walked->aligned.pairs[i].queryBar);
        EXPECT_EQ(recorded->aligned.pairs[i].similarity, walked->aligned.pairs[i].similarity);
    }
}

}  // namespace
}  // namespace ridgematch::barmatch
