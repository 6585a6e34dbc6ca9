// The project's own extractor and matcher must treat synthetic prints like real
// ones: every impression gives a feature, impressions of one finger mostly match
// at the service's threshold, and impressions of different fingers never do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "record/feature_record.h"
#include "ridgematch.h"
#include "synth/fpsynth.h"

namespace fpsynth {
namespace {

using Record = std::array<unsigned char, FP_FEATURE_SIZE>;

// Ten fingers with four impressions make 40 prints and 780 pairs: 60 genuine and 720 impostor.
constexpr std::uint64_t kSeed = 2024;
constexpr std::uint32_t kFingers = 10;
constexpr std::uint32_t kImpressions = 4;
constexpr float kServiceThreshold = 0.6f;

struct Extracted {
    std::uint32_t finger;
    Record record;
};

// Extracts the records once for the suite, since growing and matching prints is costly; the tests
// only read them. Prints are stored finger by finger, and the impression number in failure
// messages is worked out from that order.
class Recognition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(FP_Begin(), 1);
        for (std::uint32_t finger = 1; finger <= kFingers; ++finger) {
            const MasterPrint master = MakeMaster(kSeed, finger);
            for (std::uint32_t impression = 1; impression <= kImpressions; ++impression) {
                Extracted e{finger, {}};
                // The rendered image is a temporary that lives until the call has returned, so the
                // pixel pointer stays valid during extraction.
                ASSERT_EQ(FP_FeatureExtract(1, 11, RenderImpression(master, impression).pixels.data(), e.record.data()),
                          1);
                prints_.push_back(e);
            }
        }
    }

    // Starts at -1, so a call that fails without writing a score cannot count as a match; the
    // failure itself is also reported.
    static float Similarity(const Extracted &a, const Extracted &b) {
        float similarity = -1.0f;
        EXPECT_EQ(FP_FeatureMatch(a.record.data(), b.record.data(), &similarity), 1);
        return similarity;
    }

    static inline std::vector<Extracted> prints_;
};

TEST_F(Recognition, EveryImpressionGivesAFeature) {
    ASSERT_EQ(prints_.size(), kFingers * kImpressions);
    for (std::size_t i = 0; i < prints_.size(); ++i) {
        const auto result = prints_[i].record[ridgematch::feature::kEnrolResult];
        EXPECT_EQ(result, static_cast<unsigned char>(ridgematch::EnrolResult::kMinutiae))
            << "finger " << prints_[i].finger << " impression " << i % kImpressions + 1;
    }
}

TEST_F(Recognition, GenuinePairsMostlyPassAndImpostorsNever) {
    std::vector<float> genuine, impostor;
    // Starting b after a takes each pair once and never compares a print with itself.
    for (std::size_t a = 0; a < prints_.size(); ++a)
        for (std::size_t b = a + 1; b < prints_.size(); ++b)
            (prints_[a].finger == prints_[b].finger ? genuine : impostor).push_back(Similarity(prints_[b], prints_[a]));
    ASSERT_EQ(genuine.size(), kFingers * kImpressions * (kImpressions - 1) / 2);
    const auto passing = std::count_if(genuine.begin(), genuine.end(), [](float s) { return s >= kServiceThreshold; });
    // Of 60 genuine pairs at least 51 must pass.
    EXPECT_GE(passing, static_cast<long>(0.85 * genuine.size())) << "genuine pairs at or above the threshold";
    // Sorting is needed for the median, read at index 30 of 60.
    std::sort(genuine.begin(), genuine.end());
    EXPECT_GE(genuine[genuine.size() / 2], 0.9f) << "median genuine score";
    // Checking the highest score covers every impostor pair: a single one at 0.6 fails the test.
    const float worstImpostor = *std::max_element(impostor.begin(), impostor.end());
    EXPECT_LT(worstImpostor, kServiceThreshold) << "of " << impostor.size() << " impostor pairs";
}

}  // namespace
}  // namespace fpsynth
