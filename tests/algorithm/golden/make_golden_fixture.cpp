// Writes the golden fixture of the matcher and the extraction anew from what this
// build computes. Run it only when a change is meant to change results, and read
// the difference it makes to the fixture before committing it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "golden/golden_values.h"
#include "imagefile/image_file.h"
#include "ridgematch.h"
#include "support/test_data.h"
#include "synth/fpsynth.h"

namespace {

using namespace ridgematch::golden;
namespace fs = std::filesystem;

// The ranges and the seed are spelled out in this text, so it has to be edited along with
// kSyntheticFingers, kSyntheticImpressions and kSyntheticSeed.
constexpr const char *kUsage = R"(Usage: make_golden_fixture [--out DIR] [--data DIR]

Writes the golden fixture that the golden tests check on every run, from what this
build computes:
  synthetic_records.txt  records of impressions 1..3 of synthetic fingers 1..5 (seed 15)
  synthetic_pairs.txt    every value of the comparison of every two of them
  extraction.txt         every minutia of a few of those images
  real_records.txt       digests of the records of sampled images of the real sets
  real_pairs.txt         values of pairs of those records chosen by what they exercise
The real-set files are written only when the sets are present (DIR of --data, else
the shared data folder); otherwise they are left as they are.

Run it only when a change is meant to change a score or a minutia, then review the
difference in the fixture before committing it.

  --out DIR    fixture folder (default: tests/fixtures/golden of the source tree)
  --data DIR   folder of the real sets
  -h, --help   show this help
)";

// Of each real set: impressions 1..4 of its first five fingers.
constexpr int kRealFingers = 5;
// With 5 fingers this makes 20 images and up to 400 ordered pairs per set.
constexpr int kRealImpressions = 4;
// Counted per feature and per set: 16 features allow at most 32 chosen pairs from one set.
constexpr int kPairsPerFeature = 2;

// Replaces the file's content. A failed open leaves the stream in a failed state, so the writes do
// nothing and the one check at the end reports it.
bool Write(const fs::path &path, const std::string &header, const std::vector<std::string> &lines) {
    std::ofstream out(path);
    out << header;
    for (const std::string &line : lines) out << line << '\n';
    // Closing flushes the buffer, so a full disk shows up in the state tested next.
    out.close();
    if (!out) std::fprintf(stderr, "make_golden_fixture: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

// Both header lines begin with '#', which makes ReadLines skip them. The column names come from
// kPairFields, the table that FormatPair follows for the values.
std::string PairHeader(const char *what) {
    std::string header = std::string("# ") + what + ", written by make_golden_fixture.\n# query template";
    for (const PairField &field : kPairFields) header += std::string(" ") + field.name;
    return header + " similarity(hex)\n";
}

// Pairs every record with every record, itself included and in both directions: 15 records give
// 225 lines. The test expects exactly the square of the record count.
std::vector<std::string> AllPairs(const std::vector<NamedRecord> &records) {
    std::vector<std::string> lines;
    for (const NamedRecord &q : records)
        for (const NamedRecord &t : records)
            lines.push_back(FormatPair({q.name, t.name, ComparePair(q.record, t.record)}));
    return lines;
}

// Renders and extracts each impression once and feeds all three synthetic files from that result.
bool WriteSynthetic(const fs::path &out) {
    std::vector<NamedRecord> records;
    std::vector<std::string> recordLines, extractionLines;
    for (std::uint32_t finger = 1; finger <= kSyntheticFingers; ++finger) {
        // The master is made once per finger and shared by its impressions. The test renders from
        // seed, finger and impression instead, and the pixel digest checks that both ways give the
        // same image.
        const fpsynth::MasterPrint master = fpsynth::MakeMaster(kSyntheticSeed, finger);
        for (std::uint32_t impression = 1; impression <= kSyntheticImpressions; ++impression) {
            const imagefile::GreyImage image = fpsynth::RenderImpression(master, impression);
            NamedRecord named{SyntheticName(finger, impression), {}};
            // ExtractImage also fills named.record, which the lines below store and format.
            const ExtractionLine line{named.name, Digest(image.pixels), ExtractImage(image.pixels, named.record)};
            // Lines are added in loop order, by finger and then impression, while the test matches
            // line k with kExtractionImages[k]. That array must therefore stay sorted the same
            // way. An image listed there gets its line even when its extraction fails.
            for (const SyntheticImage &kept : kExtractionImages)
                if (kept.finger == finger && kept.impression == impression)
                    extractionLines.push_back(FormatExtraction(line, true));
            if (line.values.result != 0) {
                std::fprintf(stderr, "make_golden_fixture: synthetic %s gives no record (%d)\n", named.name.c_str(),
                             line.values.result);
                // Skips the record and its line together, so the pairs stay the square of the
                // records written.
                continue;
            }
            records.push_back(named);
            recordLines.push_back(FormatRecord(named));
        }
    }
    // The files are written one after another and the first failure stops the rest, so a failed
    // run can leave new and old files side by side.
    return Write(out / kSyntheticRecordsFile,
                 "# Compressed minutiae records of synthetic impressions, written by make_golden_fixture.\n"
                 "# name count extraction-quality minutia-slots(hex)\n",
                 recordLines) &&
           Write(out / kSyntheticPairsFile, PairHeader("Every ordered pair of the synthetic records"),
                 AllPairs(records)) &&
           Write(out / kExtractionFile,
                 "# Extraction of synthetic impressions, written by make_golden_fixture.\n"
                 "# name pixels-digest result score quality record-digest count x,y,direction,kind...\n",
                 extractionLines);
}

// Pairs of one set's sample, chosen by the features they exercise, each pair once.
std::vector<PairLine> ChoosePairs(const std::vector<NamedRecord> &records) {
    // All pairs are compared up front, because each feature searches the whole sample again.
    std::vector<PairLine> all;
    for (const NamedRecord &q : records)
        for (const NamedRecord &t : records) all.push_back({q.name, t.name, ComparePair(q.record, t.record)});
    std::vector<PairLine> chosen;
    std::set<std::size_t> taken;
    for (const PairFeature &feature : kPairFeatures) {
        int found = 0;
        // Takes the first matches in index order, so the same records and scores lead to the same
        // choice.
        for (std::size_t i = 0; i < all.size() && found < kPairsPerFeature; ++i) {
            if (!feature.has(all[i])) continue;
            // A pair taken earlier for another feature still counts here. If pairs 0 and 5 show
            // the feature and 0 is already chosen, only 5 is added.
            ++found;
            if (taken.insert(i).second) chosen.push_back(all[i]);
        }
    }
    return chosen;
}

// Gathers the lines of all sets before writing, so an unreadable image ends the run with both
// real-set files untouched.
bool WriteReal(const fs::path &out, const fs::path &data) {
    std::vector<std::string> recordLines, pairLines;
    for (const char *set : kRealSets) {
        std::vector<NamedRecord> records;
        // Holds a line for each image read, but just those whose records occur in a chosen pair
        // reach the file.
        std::map<std::string, std::string> recordLineOf;
        // Fingers 101 to 105 are sampled.
        for (int finger = 101; finger < 101 + kRealFingers; ++finger) {
            for (int impression = 1; impression <= kRealImpressions; ++impression) {
                const std::string stem = std::to_string(finger) + "_" + std::to_string(impression);
                std::string error;
                const auto image = imagefile::ReadSensorImage(data / set / (stem + ".pgm"), error);
                if (!image) {
                    std::fprintf(stderr, "make_golden_fixture: %s\n", error.c_str());
                    return false;
                }
                NamedRecord named{std::string(set) + "/" + stem, {}};
                const ExtractionLine line{named.name, Digest(image->pixels), ExtractImage(image->pixels, named.record)};
                // The minutiae are left out: the record digest is enough to detect a change.
                recordLineOf[named.name] = FormatExtraction(line, false);
                // An image without a record can't be compared, so it takes no part in the choice
                // of pairs.
                if (line.values.result == 0) records.push_back(named);
            }
        }
        // Several pairs can share a print; the set keeps each name once and sorts them, which
        // gives the file a stable order.
        std::set<std::string> used;
        for (const PairLine &pair : ChoosePairs(records)) {
            pairLines.push_back(FormatPair(pair));
            used.insert(pair.query);
            used.insert(pair.templ);
        }
        for (const std::string &name : used) recordLines.push_back(recordLineOf[name]);
        std::fprintf(stderr, "%s: %zu records, %zu chosen pairs so far\n", set, records.size(), pairLines.size());
    }
    return Write(out / kRealRecordsFile,
                 "# Extraction of the sampled images of the real sets, written by make_golden_fixture.\n"
                 "# name pixels-digest result score quality record-digest count\n",
                 recordLines) &&
           Write(out / kRealPairsFile, PairHeader("Pairs of the real sets chosen by what they exercise"), pairLines);
}

}  // namespace

// Exit status 0 means done, 1 a folder, image or file that failed, and 2 a bad command line.
int main(int argc, char **argv) {
    fs::path out = testsupport::FixturesDir() / "golden";
    std::optional<fs::path> data = testsupport::SharedDataDir();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option that comes last has no value and falls through to the error below. For --data,
        // emplace puts an empty path in place of the default, and the argument is then assigned to
        // it.
        if ((arg == "--out" || arg == "--data") && i + 1 < argc) {
            (arg == "--out" ? out : data.emplace()) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "make_golden_fixture: unknown or incomplete option %s (see --help)\n", argv[i]);
        return 2;
    }
    std::error_code code;
    // A folder that already exists is no error here.
    fs::create_directories(out, code);
    if (code) {
        std::fprintf(stderr, "make_golden_fixture: cannot create %s: %s\n", out.c_str(), code.message().c_str());
        return 1;
    }
    // Has to precede the first extraction and comparison, both of which need the library started.
    FP_Begin();
    if (!WriteSynthetic(out)) return 1;
    // With the error code passed, a folder that is absent yields false instead of an exception.
    // The synthetic files are complete by now, so this still counts as success.
    if (!data || !fs::is_directory(*data, code)) {
        std::fputs("make_golden_fixture: no real sets here; their files are left as they are\n", stderr);
        return 0;
    }
    return WriteReal(out, *data) ? 0 : 1;
}
