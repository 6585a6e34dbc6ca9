/*
 * Checks record comparison from the inner CompareRecords, which also reports the alignment it
 * found, through VerifyMatch with its similarity from 0 to 1, up to the public FP_FeatureMatch.
 * Most tests draw synthetic prints from a fixed seed, pack them into records and compare a print
 * with itself, with a moved impression or with an unrelated print. The rest cover concurrent
 * calls, arbitrary record contents and refused input. FP_Begin runs before each test body.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "match/angles.h"
#include "match/barmatch/match_info.h"
#include "match/verify_match.h"
#include "minutia_records.h"
#include "record/feature_record.h"
#include "ridgematch.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

using testing::Record;

class VerifyMatchTest : public ::testing::Test {
protected:
    void SetUp() override { FP_Begin(); }

    struct Outcome {
        int blended;
        barmatch::tagST_MATCH_RESULT result;
    };
    // Gives access to the rotation and shift bins, which the similarity alone does not show. Each
    // call has its own match info, on the heap.
    static Outcome Compare(const Record &query, const Record &templ) {
        auto info = std::make_unique<barmatch::tagST_MatchInfoA>();
        Outcome outcome{};
        outcome.blended = CompareRecords(*info, query.data(), templ.data(), outcome.result);
        return outcome;
    }
    // The workspace is allocated per call, so calls running on several threads do not share a
    // buffer.
    static float Similarity(const Record &query, const Record &templ) {
        auto workspace = std::make_unique<std::uint8_t[]>(kMatchWorkspaceSize);
        return VerifyMatch(workspace.get(), query.data(), templ.data());
    }
    static std::array<std::uint8_t, kFeatureRecordSize> Feature(const Record &record) {
        std::array<std::uint8_t, kFeatureRecordSize> feature{};
        MakeIDFpDataFromOwnFeature(1, record.data(), 11, ReferencePoints{}, feature.data(), 0);
        return feature;
    }
};

TEST_F(VerifyMatchTest, ARecordAgainstItselfNeedsNoRotationOrShift) {
    std::mt19937 random(1);
    // 100 is the most slots MakeRecord writes; the spacing of 14, below the default 18, makes it
    // easier to place that many.
    for (int count : {7, 30, 100}) {
        const Record record = testing::MakeRecord(testing::RandomPrint(random, count, 14));
        const Outcome self = Compare(record, record);
        EXPECT_EQ(self.result.rotation, 0) << count;
        EXPECT_EQ(self.result.xBin, barmatch::kNoShiftBin) << count;
        EXPECT_EQ(self.result.yBin, barmatch::kNoShiftBin) << count;
        // 1536 corresponds to a similarity of 1. The blended score may exceed it, while the
        // similarity is still exactly 1.
        EXPECT_GE(self.blended, 1536) << count;
        EXPECT_EQ(Similarity(record, record), 1.0f) << count;
    }
}

TEST_F(VerifyMatchTest, TurnedAndShiftedImpressionIsAlignedAndAccepted) {
    std::mt19937 random(2);
    for (int rotation : {0, 12, 250, 230}) {
        const auto print = testing::RandomPrint(random, 40);
        const auto other = testing::Impression(print, random, rotation, 128, 180, 9, -14, 1);
        const Outcome outcome = Compare(testing::MakeRecord(print), testing::MakeRecord(other));
        // The template is the turned print, so the rotation found has to undo the turn: 12 gives
        // 244 and 250 gives 6. The mask turns 256 into 0 when there was no turn.
        const int expected = (256 - rotation) & 255;
        // A signed difference is needed across the wrap, where 255 and 0 are one step apart.
        EXPECT_LE(std::abs(SignedAngleDiff(outcome.result.rotation, expected)), 2) << rotation;
        EXPECT_GE(outcome.blended / 1536.0, 0.6) << rotation;
    }
}

TEST_F(VerifyMatchTest, UnrelatedPrintsStayFarBelowTheThreshold) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial) {
        const Record a = testing::MakeRecord(testing::RandomPrint(random, 40));
        const Record b = testing::MakeRecord(testing::RandomPrint(random, 40));
        EXPECT_LT(Similarity(a, b), 0.3f) << trial;
    }
}

TEST_F(VerifyMatchTest, ParallelComparisonsGiveTheSequentialResults) {
    std::mt19937 random(4);
    std::vector<Record> records;
    for (int i = 0; i < 6; ++i) {
        const auto print = testing::RandomPrint(random, 35);
        records.push_back(testing::MakeRecord(print));
        records.push_back(testing::MakeRecord(testing::Impression(print, random, 8 * i, 120, 170, i, -i, 2)));
    }
    std::vector<float> sequential;
    // Row by row with the query outermost, the order that the index arithmetic in the workers
    // relies on.
    for (const Record &q : records)
        for (const Record &t : records) sequential.push_back(Similarity(q, t));
    std::vector<float> parallel(sequential.size());
    std::vector<std::thread> threads;
    for (unsigned worker = 0; worker < 4; ++worker)
        threads.emplace_back([&, worker] {
            // Each worker takes every fourth index, so no element is written by two threads and no
            // lock is needed. With 12 records, k = 29 is query 2 against template 5.
            for (std::size_t k = worker; k < parallel.size(); k += 4)
                parallel[k] = Similarity(records[k / records.size()], records[k % records.size()]);
        });
    for (auto &thread : threads) thread.join();
    // Exact equality without a tolerance: running concurrently must not change a score at all.
    EXPECT_EQ(parallel, sequential);
}

// Records from files or the bus may hold anything a valid check byte allows:
// random rows, minutiae stacked on one spot, dense clusters, full lists.
TEST_F(VerifyMatchTest, ArbitraryRecordsCompareWithinRange) {
    std::mt19937 random(6);
    std::uniform_int_distribution<int> byte(0, 255), count(0, 110), spot(0, 255);
    std::vector<Record> records;
    for (int r = 0; r < 40; ++r) {
        Record record{};
        for (auto &b : record) b = static_cast<std::uint8_t>(byte(random));
        record[0] = 3;
        // Counts run up to 110, beyond the 100 slots, so the comparison also meets counts the list
        // cannot hold.
        record[1] = static_cast<std::uint8_t>(count(random));
        records.push_back(record);
    }
    for (int r = 0; r < 20; ++r) {  // decodable, with repeated and crowded minutiae
        std::vector<testing::Minutia> minutiae;
        // Sizes grow from 7 at r = 0 to 100 at r = 19.
        const int n = 7 + r * 93 / 19, x = spot(random) % 200, y = spot(random);
        // Odd rounds keep a single column with seven minutiae on each spot, even rounds spread
        // over 40 columns. When r is a multiple of 3 all directions are 0, so r = 3 yields exact
        // duplicates.
        for (int i = 0; i < n; ++i)
            minutiae.push_back({(x + (r % 2 ? 0 : i % 40)) % 256, (y + i / 7) % 360, (i * 37 * (r % 3)) & 255});
        records.push_back(testing::MakeRecord(minutiae));
    }
    for (const Record &q : records)
        for (const Record &t : records) {
            const float similarity = Similarity(q, t);
            // A NaN would fail here too, since it compares false with everything.
            ASSERT_GE(similarity, 0.0f);
            ASSERT_LE(similarity, 1.0f);
        }
}

TEST_F(VerifyMatchTest, FeatureRecordsCompareThroughTheInterface) {
    std::mt19937 random(5);
    const auto print = testing::RandomPrint(random, 30);
    const auto a = Feature(testing::MakeRecord(print));
    const auto b = Feature(testing::MakeRecord(testing::Impression(print, random, 5, 100, 200, 3, 3, 1)));
    float similarity = 0.5f;
    EXPECT_EQ(FP_FeatureMatch(a.data(), a.data(), &similarity), 1);
    EXPECT_EQ(similarity, 1.0f);
    EXPECT_EQ(FP_FeatureMatch(a.data(), b.data(), &similarity), 1);
    EXPECT_GE(similarity, 0.6f);
    auto damaged = b;
    // The intact record was accepted just above, so this single flipped bit is what causes the
    // refusal.
    damaged[100] ^= 1;
    // Preset to a value other than zero, to show that a refused comparison writes 0 itself.
    similarity = 0.5f;
    EXPECT_EQ(FP_FeatureMatch(a.data(), damaged.data(), &similarity), -1);
    EXPECT_EQ(similarity, 0.0f);
    std::array<std::uint8_t, kFeatureRecordSize> empty{};
    // Creating an empty feature succeeds, yet comparing it is refused with -1, not scored as 0.
    ASSERT_EQ(FP_GenFeatureFromEmpty1(1, 11, empty.data()), 1);
    EXPECT_EQ(FP_FeatureMatch(empty.data(), a.data(), &similarity), -1);
    EXPECT_EQ(FP_FeatureMatch(a.data(), nullptr, &similarity), -1);
}

}  // namespace
}  // namespace ridgematch
