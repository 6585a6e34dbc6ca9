// fpeval --verification on a small synthetic set whose files are chosen so that the
// two rules differ and an impostor gets in; the figures are checked against a count
// done here, straight from the rendered prints.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "evaluation.h"
#include "image_set.h"
#include "ridgematch.h"
#include "synth/fpsynth.h"
#include "verification_trials.h"

namespace fpeval {
namespace {

constexpr std::uint64_t kSeed = 5;

// What one file shows: an impression of a synthetic master finger.
struct Shown {
    int master;
    int impression;
};

// Files <finger>_<n>.pgm. Finger 1 enrols from three different masters and is verified
// with impressions of all three, so only the rule over every impression finds each
// attempt; finger 3 offers finger 1's master as its impression 4, an impostor attempt
// that matches finger 1's first enrolment impression. Finger 4 lacks impression 8.
std::map<std::string, std::vector<Shown>> Fingers() {
    return {
        {"1", {{1, 1}, {5, 1}, {6, 1}, {5, 2}, {5, 3}, {6, 2}, {6, 3}, {1, 2}}},
        {"2", {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}}},
        {"3", {{3, 1}, {3, 2}, {3, 3}, {1, 9}, {3, 5}, {3, 6}, {3, 7}, {3, 8}}},
        {"4", {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}}},
    };
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fpeval-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

using Record = std::array<std::uint8_t, FP_FEATURE_SIZE>;

float Score(const Record &enrolled, const Record &probe) {
    float similarity = 0;
    return FP_FeatureMatch(enrolled.data(), probe.data(), &similarity) == 1 ? similarity : 0.0f;
}

TEST(Verification, FiguresMatchACountOfTheSet) {
    ASSERT_EQ(FP_Begin(), 1);
    TempFolder folder;
    std::map<int, fpsynth::MasterPrint> masters;
    std::map<std::string, std::vector<Record>> records;  // the counted fingers' records, impression 1 first
    for (const auto &[finger, shown] : Fingers()) {
        for (std::size_t n = 0; n < shown.size(); ++n) {
            auto master = masters.find(shown[n].master);
            if (master == masters.end())
                master = masters.emplace(shown[n].master, fpsynth::MakeMaster(kSeed, shown[n].master)).first;
            const auto image = fpsynth::RenderImpression(master->second, shown[n].impression);
            std::string error;
            ASSERT_TRUE(
                imagefile::WritePgm(folder.path() / (finger + "_" + std::to_string(n + 1) + ".pgm"), image, error))
                << error;
            Record record{};
            FP_FeatureExtract(1, 99, image.pixels.data(), record.data());
            if (shown.size() == 8) records[finger].push_back(record);
        }
    }

    // The count: each rule as a score of an attempt against a finger's enrolment.
    auto bestOf = [](const std::vector<Record> &r) {
        int best = 0;
        for (int t = 1; t < 3; ++t)
            if (r[t][FP_FEATURE_QUALITY_OFFSET] > r[best][FP_FEATURE_QUALITY_OFFSET]) best = t;
        return best;
    };
    auto bestRule = [&](const std::vector<Record> &enrolled, const Record &probe) {
        return Score(enrolled[bestOf(enrolled)], probe);
    };
    auto everyRule = [](const std::vector<Record> &enrolled, const Record &probe) {
        return std::max({Score(enrolled[0], probe), Score(enrolled[1], probe), Score(enrolled[2], probe)});
    };
    auto count = [&](auto rule) {
        RuleFigures expected;
        for (const auto &[finger, own] : records) {
            for (int i = 3; i < 8; ++i)
                for (int j = i + 1; j < 8; ++j)
                    for (int k = j + 1; k < 8; ++k)
                        expected.admitted +=
                            rule(own, own[i]) > 0.6f || rule(own, own[j]) > 0.6f || rule(own, own[k]) > 0.6f;
            for (const auto &[other, theirs] : records) {
                if (other == finger) continue;
                for (int i = 3; i < 8; ++i) {
                    expected.impostorsAccepted += rule(own, theirs[i]) > 0.6f;
                    expected.highestImpostor = std::max(expected.highestImpostor, rule(own, theirs[i]));
                }
            }
        }
        return expected;
    };
    const RuleFigures best = count(bestRule), every = count(everyRule);

    std::string error;
    const auto set = ReadImageSet(folder.path(), error);
    ASSERT_TRUE(set) << error;
    double seconds = 0;
    const auto extracted = ExtractImages(*set, 2, seconds);
    const VerificationFigures figures = CountVerifications(*set, extracted, 2);

    EXPECT_EQ(figures.fingers, 3u);
    EXPECT_EQ(figures.skippedFingers, 1u);
    EXPECT_EQ(figures.verifications, 30u);     // ten sets of three attempts per finger
    EXPECT_EQ(figures.impostorAttempts, 30u);  // five attempts of each of two other fingers
    for (const auto &[counted, expected] : {std::pair{figures.bestTemplate, best}, {figures.everyImpression, every}}) {
        EXPECT_EQ(counted.admitted, expected.admitted);
        EXPECT_EQ(counted.impostorsAccepted, expected.impostorsAccepted);
        EXPECT_FLOAT_EQ(counted.highestImpostor, expected.highestImpostor);
    }
    // What the set was built to show, so that the count above is not trivially equal.
    EXPECT_LT(best.admitted, every.admitted);
    EXPECT_GE(every.impostorsAccepted, 1u);
}

}  // namespace
}  // namespace fpeval
