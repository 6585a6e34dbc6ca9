// The matcher and the extraction give exactly the results kept in the golden
// fixture (tests/fixtures/golden), value for value and bit for bit. A change that
// is meant to change a result regenerates the fixture with make_golden_fixture
// (see README.md); any other change must leave these tests passing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "golden/golden_values.h"
#include "imagefile/image_file.h"
#include "ridgematch.h"
#include "support/test_data.h"
#include "synth/fpsynth.h"

namespace ridgematch::golden {
namespace {

constexpr const char *kRegenerate = "; if the change is meant to change results, run make_golden_fixture (README.md)";

std::filesystem::path FixtureFile(const char *name) { return testsupport::FixturesDir() / "golden" / name; }

std::vector<std::string> FixtureLines(const char *name) {
    const auto lines = ReadLines(FixtureFile(name));
    EXPECT_TRUE(lines) << "cannot read " << FixtureFile(name);
    return lines.value_or(std::vector<std::string>{});
}

std::vector<PairLine> FixturePairs(const char *name) {
    std::vector<PairLine> pairs;
    for (const std::string &line : FixtureLines(name)) {
        auto pair = ParsePair(line);
        EXPECT_TRUE(pair) << "malformed line in " << name << ": " << line;
        if (pair) pairs.push_back(*pair);
    }
    return pairs;
}

std::string Joined(const std::vector<std::string> &parts) {
    std::string text;
    for (const std::string &part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Compares every pair of `pairs` whose records `records` holds and expects the
// fixture's values.
void ExpectPairValues(const std::vector<PairLine> &pairs, const std::map<std::string, CompressedRecord> &records) {
    for (const PairLine &expected : pairs) {
        const auto query = records.find(expected.query), templ = records.find(expected.templ);
        if (query == records.end() || templ == records.end()) {
            ADD_FAILURE() << "no record for " << expected.query << " or " << expected.templ;
            continue;
        }
        const auto differences = Differences(expected.values, ComparePair(query->second, templ->second));
        EXPECT_TRUE(differences.empty()) << expected.query << " against " << expected.templ << ": "
                                         << Joined(differences) << kRegenerate;
    }
}

class Golden : public ::testing::Test {
protected:
    void SetUp() override { FP_Begin(); }
};

TEST_F(Golden, SyntheticPairsScoreExactlyAsKept) {
    std::map<std::string, CompressedRecord> records;
    for (const std::string &line : FixtureLines(kSyntheticRecordsFile)) {
        auto named = ParseRecord(line);
        ASSERT_TRUE(named) << "malformed record line: " << line;
        records[named->name] = named->record;
    }
    const auto pairs = FixturePairs(kSyntheticPairsFile);
    ASSERT_EQ(pairs.size(), records.size() * records.size()) << "every ordered pair is kept";
    ExpectPairValues(pairs, records);
}

// The kept pairs still exercise both stages and their branches, so that the
// test above guards them all.
TEST_F(Golden, SyntheticPairsExerciseEveryRequiredPath) {
    const auto pairs = FixturePairs(kSyntheticPairsFile);
    for (const PairFeature &feature : kPairFeatures) {
        if (!feature.required) continue;
        const bool shown = std::ranges::any_of(pairs, feature.has);
        EXPECT_TRUE(shown) << "no synthetic pair shows: " << feature.what;
    }
}

TEST_F(Golden, SyntheticImagesGiveTheKeptMinutiae) {
    const auto lines = FixtureLines(kExtractionFile);
    ASSERT_EQ(lines.size(), std::size(kExtractionImages));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const auto expected = ParseExtraction(lines[k]);
        ASSERT_TRUE(expected) << "malformed extraction line: " << lines[k];
        const SyntheticImage &source = kExtractionImages[k];
        ASSERT_EQ(expected->name, SyntheticName(source.finger, source.impression));
        const imagefile::GreyImage image = fpsynth::RenderImpression(kSyntheticSeed, source.finger, source.impression);
        // The extraction's input comes from the synthetic generator: tell its
        // change apart from one of the extraction.
        ASSERT_EQ(Digest(image.pixels), expected->pixels)
            << "synthetic image " << expected->name << " is not the one the fixture was made from" << kRegenerate;
        CompressedRecord record;
        const auto differences = Differences(expected->values, ExtractImage(image.pixels, record));
        EXPECT_TRUE(differences.empty()) << expected->name << ": " << Joined(differences) << kRegenerate;
    }
}

// The sampled images of the real sets extract to the kept records, and the chosen
// pairs of them score as kept. Skipped where the sets are absent.
TEST_F(Golden, RealSetSamplesExtractAndScoreExactlyAsKept) {
    const auto data = testsupport::SharedDataDir();
    if (!data) GTEST_SKIP() << "no shared data folder";
    std::map<std::string, CompressedRecord> records;
    for (const std::string &line : FixtureLines(kRealRecordsFile)) {
        const auto expected = ParseExtraction(line);
        ASSERT_TRUE(expected) << "malformed record line: " << line;
        std::string error;
        const auto image = imagefile::ReadSensorImage(*data / (expected->name + ".pgm"), error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(Digest(image->pixels), expected->pixels) << expected->name << " is not the image the fixture knows";
        CompressedRecord &record = records[expected->name];
        const auto differences = Differences(expected->values, ExtractImage(image->pixels, record));
        EXPECT_TRUE(differences.empty()) << expected->name << ": " << Joined(differences) << kRegenerate;
    }
    const auto pairs = FixturePairs(kRealPairsFile);
    ASSERT_FALSE(pairs.empty());
    ExpectPairValues(pairs, records);
}

}  // namespace
}  // namespace ridgematch::golden
