#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "match/geomap/final_score.h"
#include "match/geomap/groups.h"
#include "match/geomap/map_work.h"
#include "match/geomap/refinement.h"
#include "match/geomap/score.h"
#include "minutia_records.h"
#include "tables/constant_tables.h"

namespace ridgematch::geomap {
namespace {

class GeometricMap : public ::testing::Test {
protected:
    void SetUp() override { UseConstantTables(); }

    // A work block whose prints have the given minutia counts and nothing else.
    static std::unique_ptr<GeoMapWork> Work(int templateCount, int queryCount) {
        auto work = std::make_unique<GeoMapWork>();
        work->templ.minutiae.count = static_cast<std::int16_t>(templateCount);
        work->query.minutiae.count = static_cast<std::int16_t>(queryCount);
        return work;
    }
    // Lists minutia pair (t, q) as the next voted cell, with its votes; returns
    // the cell.
    static int Vote(GeoMapWork &work, int t, int q, std::uint32_t v2, std::uint32_t v1) {
        const int cell = work.votedCount++;
        work.voted[cell] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(q)};
        work.cellOf[t][q] = static_cast<std::uint16_t>(cell + 1);
        work.V2[cell] = v2;
        work.V1[cell] = v1;
        return cell;
    }
    static std::vector<std::pair<int, int>> Pairs(const tagST_HISTMAP &list) {
        std::vector<std::pair<int, int>> pairs;
        for (const Correspondence &c : list.Entries()) pairs.emplace_back(c.templ, c.query);
        return pairs;
    }
};

TEST_F(GeometricMap, RawScoreRoundsHalfUpAndIsCapped) {
    EXPECT_EQ(RawScore(8.0), 1);  // 8 / 16 + 0.5 = 1.0
    EXPECT_EQ(RawScore(7.99), 0);
    EXPECT_EQ(RawScore(24.0), 2);
    EXPECT_EQ(RawScore(0.0), 0);
    EXPECT_EQ(RawScore(16.0 * kMaxRaw), kMaxRaw);
    EXPECT_EQ(RawScore(1e12), kMaxRaw);
}

TEST_F(GeometricMap, NormalisationByMinutiaCounts) {
    const std::tuple<int, int, int, int> cases[] = {
        // raw, template count, query count, score
        {1600, 40, 40, 6},        // sqrt(1600 / 16) * 0.625 = 6.25
        {256, 40, 40, 3},         // sqrt(16) * 0.625 = 2.5 rounds up
        {16777216, 40, 40, 640},  // sqrt(2^20) * 0.625
        {400, 10, 40, 6},         // a count of 10 leaves that side at 1
        {100, 10, 10, 6},        {1600, 80, 20, 6}, {0, 40, 40, 0},
    };
    for (auto [raw, t, q, score] : cases) EXPECT_EQ(NormaliseRaw(raw, t, q), score) << raw << "," << t << "," << q;
}

TEST_F(GeometricMap, BlendAroundTheAcceptanceThreshold) {
    EXPECT_EQ(BlendScores(1536, 0), 921);
    EXPECT_LT(921 / 1536.0f, 0.6f);
    EXPECT_EQ(BlendScores(1536, 3), 922);
    EXPECT_GE(922 / 1536.0f, 0.6f);
    EXPECT_EQ(BlendScores(1536, 1536), 1536);
    EXPECT_EQ(BlendScores(0, -10), -4);  // negative blends are raised to 0 by the caller
}

TEST_F(GeometricMap, HeldGroupsKeepTheFourBestWithEqualScoresInArrivalOrder) {
    tagST_HISTMAP list{};
    for (std::uint32_t i = 0; i < 6; ++i) list.Append({i, i, 1});
    tagST_HISTMAP groups[kHeldGroups] = {};
    HeldGroups held;
    const double scores[] = {5, 7, 7, 3, 0, 9};
    for (std::uint16_t i = 0; i < 6; ++i) held.Offer(scores[i], list.Entries(), std::span(&i, 1), groups);
    ASSERT_EQ(held.count, 4);
    const int expected[] = {5, 1, 2, 0};  // the offers scoring 9, 7, 7, 5
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(held.scores[k], scores[expected[k]]);
        ASSERT_EQ(groups[k].count, 1u);
        EXPECT_EQ(groups[k].entries[0].templ, static_cast<std::uint32_t>(expected[k]));
    }
}

TEST_F(GeometricMap, CorrespondencesFromTheTwoBestVotesOfEachSide) {
    auto work = Work(6, 9);
    // Cells listed out of minutia order: ties go to the lower index all the same.
    auto vote = [&](int t, int q, std::uint32_t v2, std::uint32_t v1 = 10) { Vote(*work, t, q, v2, v1); };
    vote(5, 3, 950);
    vote(0, 1, 280);
    vote(0, 2, 280);  // loses template 0's second place to (0, 1), is query 2's second
    vote(0, 0, 300);
    vote(1, 3, 269);  // below 270 everywhere
    vote(2, 4, 900);
    vote(2, 5, 800);
    vote(2, 6, 700);  // not among template 2's two, but query 6's best
    vote(3, 7, 650);  // template 3 and 4 both take query 7 ...
    vote(4, 7, 500);
    vote(5, 8, 1000);
    vote(5, 7, 600);     // ... which is then used twice: not taken again
    vote(1, 2, 400, 0);  // weight 0: dropped
    EXPECT_EQ(AllignA(*work), 10);
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}, {0, 2}, {2, 4}, {2, 5},
                                                    {2, 6}, {3, 7}, {4, 7}, {5, 8}, {5, 3}};
    EXPECT_EQ(Pairs(work->correspondences), expected);
    EXPECT_EQ(work->correspondences.entries[0].weight, 10u);
}

TEST_F(GeometricMap, PruningRemovesVotesThatDisagreeWithTheGroup) {
    // Group: template minutia 0 with query minutia 0. Each other minutia i lies
    // 50 from minutia 0 in both prints unless a case says otherwise.
    auto work = Work(8, 8);
    auto segment = [](PrintGeometry &print, int i, int length, int relAtI, int relAtMember) {
        print.pairs[i][0] = {static_cast<std::uint16_t>(length), static_cast<std::uint8_t>(relAtI),
                             static_cast<std::uint8_t>(relAtMember)};
        print.pairs[0][i] = {static_cast<std::uint16_t>(length), static_cast<std::uint8_t>(relAtMember),
                             static_cast<std::uint8_t>(relAtI)};
    };
    for (int i = 1; i < 8; ++i) {
        segment(work->templ, i, 50, 10, 200);
        segment(work->query, i, 50, 10, 200);
    }
    // The angle at the member's end follows the minutiae's directions: a query
    // minutia turned against its template partner (across the wrap from 250)
    // puts that angle as far off. Beyond 34 rejects; as the nearest member
    // (farther than 10), it may be at most 32 off.
    const std::pair<int, int> turned[] = {{2, 40}, {4, 30}, {6, 33}, {7, 33}};
    for (const auto &[i, off] : turned) {
        work->templ.minutiae.points[i].direction = 250;
        work->query.minutiae.points[i].direction = static_cast<std::uint8_t>(250 + off);
    }
    segment(work->query, 3, 70, 10, 200);  // 20 longer: within the general limit of 25, not the nearest's 16
    segment(work->query, 5, 63, 10, 200);  // 13 longer: within both
    for (const int i : {2, 7}) {           // too near to be the nearest member
        segment(work->templ, i, 8, 10, 200);
        segment(work->query, i, 8, 10, 200);
    }
    std::vector<std::uint32_t> votes;
    auto vote = [&](int t, int q) {
        Vote(*work, t, q, 0, 0);
        votes.push_back(100);
    };
    vote(0, 0);  // the member itself
    vote(0, 1);  // shares template minutia 0
    vote(1, 0);  // shares query minutia 0
    vote(1, 1);
    vote(2, 2);
    vote(3, 3);
    vote(4, 4);
    vote(5, 5);
    vote(6, 6);
    vote(7, 7);
    tagST_HISTMAP group{};
    group.Append({0, 0, 1});
    GroupScratch scratch;
    EXPECT_EQ(CompA(*work, votes, group, scratch), 1);
    EXPECT_EQ(votes, (std::vector<std::uint32_t>{100, 0, 0, 100, 0, 0, 100, 100, 0, 100}));
}

TEST_F(GeometricMap, PruningConsultsEveryMember) {
    // Members (0, 0) and (1, 1); minutiae 2 and 3 agree with member 0, and only
    // minutia 3 with member 1 as well.
    auto work = Work(4, 4);
    auto segment = [](PrintGeometry &print, int i, int j, int length, int relAtI) {
        print.pairs[i][j] = {static_cast<std::uint16_t>(length), static_cast<std::uint8_t>(relAtI), 0};
    };
    for (PrintGeometry *print :
         {static_cast<PrintGeometry *>(&work->templ), static_cast<PrintGeometry *>(&work->query)}) {
        for (int i = 2; i < 4; ++i) {
            segment(*print, i, 0, 40, 20);
            segment(*print, i, 1, 60, 90);
        }
    }
    segment(work->query, 2, 1, 60, 130);  // 40 off at minutia 2 towards member 1
    std::vector<std::uint32_t> votes;
    for (int i = 0; i < 4; ++i) {
        Vote(*work, i, i, 0, 0);
        votes.push_back(100);
    }
    tagST_HISTMAP group{};
    group.Append({0, 0, 1});
    group.Append({1, 1, 1});
    GroupScratch scratch;
    EXPECT_EQ(CompA(*work, votes, group, scratch), 1);
    EXPECT_EQ(votes, (std::vector<std::uint32_t>{100, 100, 0, 100}));
}

TEST_F(GeometricMap, RegroupingTakesMutualBestsWithTheLowestIndexOnTies) {
    auto work = Work(3, 3);
    // Votes per cell, the cells listed out of minutia order.
    std::vector<std::uint32_t> votes;
    auto vote = [&](int t, int q, std::uint32_t v, std::uint32_t v1 = 0) {
        Vote(*work, t, q, 0, v1);
        votes.push_back(v);
    };
    vote(2, 2, 3);  // query 2's best is template 0, which prefers query 1
    vote(0, 2, 5);
    vote(1, 1, 4);
    vote(0, 1, 5, 77);  // equal to (0, 2): query 1 wins
    vote(1, 2, 0);      // no vote at all
    tagST_HISTMAP group{};
    EXPECT_EQ(CompB(*work, votes, group), 1);
    EXPECT_EQ(Pairs(group), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(group.entries[0].weight, 77u);
}

// The neighbourhood similarity of two 8-sector tables, sector by sector: each
// template sector s against query sectors s - 1, s, s + 1; a template sector's
// best (the first of equal ones) counts when its query sector's best (the
// lowest template sector of equal ones) is that template sector.
struct Sector {
    int length, rel, neighbourRel;
};
std::pair<float, float> PlainSimilarity(const Sector (&t)[8], const Sector (&q)[8]) {
    auto folded = [](int a, int b) {
        const int d = (a - b) & 255;
        return d > 128 ? 256 - d : d;
    };
    int value[8][3] = {};
    bool partnered[8] = {}, seen[8] = {};
    for (int s = 0; s < 8; ++s) {
        for (int k = 0; k < 3; ++k) {
            const Sector &a = t[s], &b = q[(s + k + 7) & 7];
            if (a.length == 0 || b.length == 0) continue;
            const int d1 = folded(b.rel, a.rel), d2 = folded(b.neighbourRel, a.neighbourRel);
            const int dl = std::abs(b.length - a.length);
            if (d1 <= 15) partnered[s] = seen[(s + k + 7) & 7] = true;
            if (d1 <= 14 && d2 <= 14 && dl <= 16) value[s][k] = 836 - 26 * dl - 15 * (d1 + d2);
        }
    }
    int n = 0;
    for (int s = 0; s < 8; ++s) n += partnered[s] + seen[s];
    if (n == 0) return {0.0f, 0.0f};
    int pickedBy[8];  // per query sector, the template sector of its best; -1 none
    for (int sq = 0; sq < 8; ++sq) {
        int best = 0;
        pickedBy[sq] = -1;
        for (int st = 0; st < 8; ++st) {
            for (int k = 0; k < 3; ++k) {
                if (((st + k + 7) & 7) != sq || value[st][k] <= best) continue;
                best = value[st][k];
                pickedBy[sq] = st;
            }
        }
    }
    int w = 0;
    for (int s = 0; s < 8; ++s) {
        int chosen = 0;
        for (int k = 1; k < 3; ++k)
            if (value[s][k] > value[s][chosen]) chosen = k;
        if (value[s][chosen] > 0 && pickedBy[(s + chosen + 7) & 7] == s) w += value[s][chosen];
    }
    return {static_cast<float>(w / (n * 390.0)),
            static_cast<float>(std::sqrt(static_cast<double>(w) * w / (n * 950625.0)))};
}

TEST_F(GeometricMap, NeighbourhoodSimilarityAgreesWithSectorBySectorRule) {
    // Few distinct lengths and angles, so that equal scores, empty sectors and
    // the wrap between sectors 7 and 0 all come up often.
    std::mt19937 random(11);
    const int lengths[] = {0, 20, 20, 24, 37};
    const int angles[] = {0, 3, 3, 12, 250, 253};
    auto pick = [&random](const auto &values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
    };
    auto work = Work(1, 1);
    Vote(*work, 0, 0, 0, 0);
    int differing = 0, scored = 0;
    for (int round = 0; round < 4000; ++round) {
        Sector t[8], q[8];
        for (int s = 0; s < 8; ++s) {
            t[s] = {pick(lengths), pick(angles), pick(angles)};
            q[s] = {pick(lengths), pick(angles), pick(angles)};
            work->templ.neighbours[0].length[s] = static_cast<std::int16_t>(t[s].length);
            work->templ.neighbours[0].rel[s] = static_cast<std::int16_t>(t[s].rel);
            work->templ.neighbours[0].neighbourRel[s] = static_cast<std::int16_t>(t[s].neighbourRel);
            work->query.neighbours[0].length[s] = static_cast<std::int16_t>(q[s].length);
            work->query.neighbours[0].rel[s] = static_cast<std::int16_t>(q[s].rel);
            work->query.neighbours[0].neighbourRel[s] = static_cast<std::int16_t>(q[s].neighbourRel);
        }
        BuildMapA(*work);
        const auto [m1, m2] = PlainSimilarity(t, q);
        differing += work->M1[0] != m1 || work->M2[0] != m2;
        scored += m1 > 0.0f;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(scored, 1000);  // the cases exercise the scoring, not only empty matches
}

TEST_F(GeometricMap, UnreadableOrUnrelatedRecordsScoreZero) {
    std::mt19937 random(5);
    const auto print = testing::MakeRecord(testing::RandomPrint(random, 35));
    auto unreadable = print;
    unreadable[1] = 101;
    FinalScoreTrace trace;
    EXPECT_GT(FinalScoreB(print.data(), print.data(), kGeoMapTables, &trace), 1536);
    EXPECT_GT(trace.correspondences, 30);
    EXPECT_EQ(FinalScoreB(unreadable.data(), print.data(), kGeoMapTables), 0);
    EXPECT_EQ(FinalScoreB(print.data(), unreadable.data(), kGeoMapTables), 0);
    // Minutiae too far apart for any bar.
    std::vector<testing::Minutia> scattered;
    for (int i = 0; i < 8; ++i) scattered.push_back({(i % 2) * 200 + 10, (i / 2) * 5 + 10 + (i % 2) * 170, 0});
    EXPECT_EQ(FinalScoreB(testing::MakeRecord(scattered).data(), print.data(), kGeoMapTables), 0);
}

}  // namespace
}  // namespace ridgematch::geomap
