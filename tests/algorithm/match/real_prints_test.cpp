// Properties of the comparison on the real sets beside the project (skipped when
// they are absent): a print is most similar to itself, and genuine pairs score
// clearly above impostor pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "imagefile/image_file.h"
#include "ridgematch.h"
#include "support/test_data.h"

namespace ridgematch {
namespace {

using Record = std::array<unsigned char, FP_FEATURE_SIZE>;

constexpr int kImpressionsPerFinger = 4;  // enough pairs, a bearable extraction time

struct Print {
    std::string finger;
    Record record;
};

// The first impressions of every finger of a set, extracted.
std::vector<Print> ExtractSet(const std::string &set) {
    FP_Begin();
    std::vector<Print> prints;
    std::map<std::string, int> taken;
    for (const auto &path : testsupport::SharedSetImages(set)) {
        const std::string stem = path.stem().string(), finger = stem.substr(0, stem.find('_'));
        if (taken[finger] == kImpressionsPerFinger) continue;
        std::string error;
        const auto image = imagefile::ReadSensorImage(path, error);
        if (!image) ADD_FAILURE() << error;
        if (!image) continue;
        Print print{finger, {}};
        FP_FeatureExtract(1, 99, image->pixels.data(), print.record.data());
        if (print.record[FP_FEATURE_MINUTIAE_COUNT_OFFSET] == 0) continue;  // no feature: not a comparison property
        ++taken[finger];
        prints.push_back(print);
    }
    return prints;
}

float Similarity(const Record &query, const Record &templ) {
    float similarity = -1;
    EXPECT_EQ(FP_FeatureMatch(query.data(), templ.data(), &similarity), 1);
    return similarity;
}

double Percentile(std::vector<float> values, double share) {
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

class RealPrints : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!testsupport::SharedDataDir()) GTEST_SKIP() << "no shared data folder";
        prints_ = ExtractSet(GetParam());
        if (prints_.size() < 8) GTEST_SKIP() << "set " << GetParam() << " is absent";
    }
    std::vector<Print> prints_;
};

TEST_P(RealPrints, APrintIsMostSimilarToItself) {
    for (const Print &query : prints_) {
        const float self = Similarity(query.record, query.record);
        for (const Print &other : prints_) EXPECT_LE(Similarity(query.record, other.record), self);
        EXPECT_EQ(self, 1.0f);
    }
}

TEST_P(RealPrints, GenuinePairsScoreClearlyAboveImpostors) {
    std::vector<float> genuine, impostor;
    for (std::size_t t = 0; t < prints_.size(); ++t)
        for (std::size_t q = t + 1; q < prints_.size(); ++q)
            (prints_[t].finger == prints_[q].finger ? genuine : impostor)
                .push_back(Similarity(prints_[q].record, prints_[t].record));
    ASSERT_FALSE(genuine.empty());
    ASSERT_FALSE(impostor.empty());
    // Most genuine pairs pass the acceptance threshold of 0.6 and no impostor
    // does; the bulk of the genuine scores lies far above the impostor tail.
    EXPECT_GE(Percentile(genuine, 0.5), 0.6);
    EXPECT_LT(*std::ranges::max_element(impostor), 0.6f);
    EXPECT_GT(Percentile(genuine, 0.1), Percentile(impostor, 0.99) + 0.1);
}

INSTANTIATE_TEST_SUITE_P(Sets, RealPrints, ::testing::ValuesIn(testsupport::RealSets()), [](const auto &info) {
    std::string name = info.param;
    std::ranges::replace(name, '-', '_');
    return name;
});

}  // namespace
}  // namespace ridgematch
