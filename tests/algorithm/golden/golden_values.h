// The exact results that the golden fixture keeps for fixed inputs: every value a
// comparison yields on its way (both stages, the alignment, the group values, the
// similarity) and everything an extraction yields (each minutia, the quality, the
// record), with their text form, one line per pair or image.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/minutia_list.h"
#include "record/feature_record.h"

namespace ridgematch::golden {

using CompressedRecord = std::array<std::uint8_t, kCompressedMinutiaeSize>;

// FNV-1a, 64 bits: a short, stable digest of images and records for the fixture.
std::uint64_t Digest(std::span<const std::uint8_t> bytes);

// ---- Comparison ----

struct PairValues {
    int blended = 0;  // the integer both stages blend into (1536 is similarity 1.0)
    int stageOne = 0;
    int rotation = 0;
    int xBin = 0;  // winning translation bins, 768 is no shift
    int yBin = 0;
    int stageTwo = 0;
    int candidates = 0;  // stage two: bar pairs, correspondences, group values
    int correspondences = 0;
    int groupRaw = 0;
    int refinedRaw = 0;
    int deep = 0;             // 1 when the deep re-weighting ran
    float similarity = 0.0f;  // what FP_FeatureMatch reports
};

struct PairField {
    const char *name;
    int PairValues::*member;
};

// The integer values in the order of a fixture line; the similarity follows them.
inline constexpr PairField kPairFields[] = {
    {"blended", &PairValues::blended},
    {"stage-one", &PairValues::stageOne},
    {"rotation", &PairValues::rotation},
    {"x-bin", &PairValues::xBin},
    {"y-bin", &PairValues::yBin},
    {"stage-two", &PairValues::stageTwo},
    {"candidates", &PairValues::candidates},
    {"correspondences", &PairValues::correspondences},
    {"group-raw", &PairValues::groupRaw},
    {"refined-raw", &PairValues::refinedRaw},
    {"deep", &PairValues::deep},
};

// Compares `query` with `templ` through the matcher's entry and its stages (the
// library must be started).
PairValues ComparePair(const CompressedRecord &query, const CompressedRecord &templ);

struct PairLine {
    std::string query, templ;
    PairValues values;
};

std::string FormatPair(const PairLine &pair);
std::optional<PairLine> ParsePair(std::string_view line);

// One "name got (expected ...)" per value that differs; empty when all agree.
std::vector<std::string> Differences(const PairValues &expected, const PairValues &actual);

// Whether two prints are impressions of one finger: names "<finger>_<impression>"
// or "<set>/<finger>_<impression>".
bool SameFinger(std::string_view a, std::string_view b);

// What makes a pair worth keeping: the paths and edges of the comparison that a
// pair exercises. The fixture's pairs of the real sets are chosen by them, and the
// synthetic pairs must show the required ones, or the fixture guards too little.
struct PairFeature {
    const char *what;
    bool required;  // of the synthetic pairs
    bool (*has)(const PairLine &pair);
};
extern const std::span<const PairFeature> kPairFeatures;

// ---- Records ----

struct NamedRecord {
    std::string name;
    CompressedRecord record{};
};

// "name count quality slots-in-hex": the minutiae slots and the extraction
// quality, which are all a record of the extraction holds.
std::string FormatRecord(const NamedRecord &record);
std::optional<NamedRecord> ParseRecord(std::string_view line);

// ---- Extraction ----

struct ExtractionValues {
    int result = 0;                      // of the extraction core
    int score = 0;                       // image quality score of the orientation analysis
    int quality = 0;                     // extraction quality 0..255
    std::uint64_t record = 0;            // digest of the compressed minutiae record
    int count = 0;                       // minutiae
    std::vector<tagFCMinutia> minutiae;  // each of them, or none where only the count is kept
};

// Extracts a 256 x 360 image (the library must be started); `record` receives the
// compressed minutiae record.
ExtractionValues ExtractImage(std::span<const std::uint8_t> pixels, CompressedRecord &record);

struct ExtractionLine {
    std::string name;
    std::uint64_t pixels = 0;  // digest of the image, so that a changed input is told apart
    ExtractionValues values;
};

// "name pixels result score quality record count x,y,direction,kind ...", the
// minutiae left out unless `withMinutiae`.
std::string FormatExtraction(const ExtractionLine &line, bool withMinutiae);
std::optional<ExtractionLine> ParseExtraction(std::string_view line);

// Minutiae are compared where `expected` keeps them.
std::vector<std::string> Differences(const ExtractionValues &expected, const ExtractionValues &actual);

// ---- Fixture ----

// The fixed inputs: synthetic fingers of one seed, impressions 1..kSyntheticImpressions
// of fingers 1..kSyntheticFingers for matching, and a few of them for extraction.
inline constexpr std::uint64_t kSyntheticSeed = 15;
inline constexpr int kSyntheticFingers = 5;
inline constexpr int kSyntheticImpressions = 3;
struct SyntheticImage {
    std::uint32_t finger, impression;
};
inline constexpr SyntheticImage kExtractionImages[] = {{1, 1}, {2, 2}, {4, 3}};

// Name of a synthetic impression in the fixture, "<finger>_<impression>".
std::string SyntheticName(std::uint32_t finger, std::uint32_t impression);

// The real sets the fixture samples when the shared data is present.
inline constexpr const char *kRealSets[] = {"fvc2000-db4-b", "fvc2002-db1-b", "fvc2002-db2-b", "fvc2002-db3-b",
                                            "fvc2002-db4-b"};

// The fixture's files in `dir`.
inline constexpr const char *kSyntheticRecordsFile = "synthetic_records.txt";
inline constexpr const char *kSyntheticPairsFile = "synthetic_pairs.txt";
inline constexpr const char *kExtractionFile = "extraction.txt";
inline constexpr const char *kRealRecordsFile = "real_records.txt";
inline constexpr const char *kRealPairsFile = "real_pairs.txt";

// The lines of a fixture file without comments ('#') and blank lines; nothing
// when the file cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path &path);

}  // namespace ridgematch::golden
