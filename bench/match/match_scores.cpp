// Writes what the matcher finds for every ordered pair of a collection of
// feature records, one line per pair, so that two builds of the matcher can be
// compared with diff: a change meant to make matching faster must leave every
// line as it was.
//
// The records come from the images of one or more set folders (extracted once)
// or from a file that an earlier run saved, so that a change to the extraction
// does not disturb the comparison of two matchers.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imagefile/image_file.h"
#include "match/barmatch/match_info.h"
#include "match/geomap/final_score.h"
#include "match/verify_match.h"
#include "record/feature_record.h"
#include "record/memory.h"
#include "ridgematch.h"
#include "tables/constant_tables.h"

namespace {

// Size of the name field in a saved file. The file has no header, so changing this makes files
// saved earlier unreadable.
constexpr std::size_t kNameSize = 64;

struct Record {
    std::string name;  // set/file stem
    std::uint8_t compressed[ridgematch::kCompressedMinutiaeSize];
};

void Usage(std::FILE *to) {
    std::fputs(
        "usage: match_scores [--threads N] [--records FILE] [--save-records FILE] [SET_DIR...]\n"
        "\n"
        "Compares every record with every record (itself included, both orders) and\n"
        "writes one line per pair to standard output:\n"
        "  query template blended stage-one rotation x-bin y-bin stage-two candidates\n"
        "  correspondences group-raw refined-raw deep similarity\n"
        "The records are extracted from the images (PGM, BMP, raw) of the set folders,\n"
        "or read from FILE (--records), which --save-records writes.\n"
        "  --threads N   worker threads (default: all cores)\n",
        to);
}

// Appends to the records already there. Files that do not read as an image, or whose feature does
// not convert, are left out without failing the run.
bool Extract(const std::filesystem::path &dir, std::vector<Record> &records) {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    for (const auto &e : std::filesystem::directory_iterator(dir, code)) files.push_back(e.path());
    // When the folder cannot be opened the loop above runs zero times, so the check can wait until
    // here.
    if (code) {
        std::fprintf(stderr, "match_scores: cannot read %s: %s\n", dir.c_str(), code.message().c_str());
        return false;
    }
    // Directory order is unspecified; sorting keeps the output lines in the same order from run to
    // run, which diff relies on.
    std::ranges::sort(files);
    for (const auto &file : files) {
        std::string error;
        const auto image = imagefile::ReadSensorImage(file, error);
        if (!image) continue;
        unsigned char feature[FP_FEATURE_SIZE] = {};
        FP_FeatureExtract(1, 99, image->pixels.data(), feature);
        // Image 101_1.pgm in folder fvc2002-db1-b is named fvc2002-db1-b/101_1.
        Record record{dir.filename().string() + "/" + file.stem().string(), {}};
        if (ridgematch::MakeOwnFeatureFromIDFpData(feature, record.compressed, nullptr) != 1) continue;
        records.push_back(record);
        std::fprintf(stderr, "\rextracted %zu", records.size());
    }
    std::fputc('\n', stderr);
    return true;
}

bool Save(const std::string &path, const std::vector<Record> &records) {
    std::ofstream out(path, std::ios::binary);
    for (const Record &r : records) {
        // Zero filling pads short names and keeps a terminator after long ones: a name of 70
        // characters is stored as its first 63.
        char name[kNameSize] = {};
        std::strncpy(name, r.name.c_str(), kNameSize - 1);
        out.write(name, kNameSize);
        out.write(reinterpret_cast<const char *>(r.compressed), sizeof r.compressed);
    }
    return static_cast<bool>(out);
}

bool Load(const std::string &path, std::vector<Record> &records) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char name[kNameSize];
    Record r;
    while (in.read(name, kNameSize) && in.read(reinterpret_cast<char *>(r.compressed), sizeof r.compressed)) {
        name[kNameSize - 1] = 0;
        r.name = name;
        records.push_back(r);
    }
    // The loop ends at the first read that comes up short; eof tells running out of file from a
    // read error.
    return in.eof();
}

// Runs the whole comparison for the blended score, then calls FinalScoreB on its own to get the
// trace of stage two. The workspace is scratch memory that the caller reuses from pair to pair, so
// two threads must not share one.
std::string Line(const Record &query, const Record &templ, ridgematch::barmatch::tagST_MatchInfoA &workspace) {
    ridgematch::barmatch::tagST_MATCH_RESULT result;
    const int blended = ridgematch::CompareRecords(workspace, query.compressed, templ.compressed, result);
    ridgematch::geomap::FinalScoreTrace trace;
    const int stageTwo = ridgematch::geomap::FinalScoreB(query.compressed, templ.compressed,
                                                         *ridgematch::ConstantTables().geoMap, &trace);
    // Maps the integer score to 0..1: 768 gives 0.5, while 1536 and above give 1 and negative
    // scores give 0.
    const float similarity = std::clamp(static_cast<float>(blended) / 1536.0f, 0.0f, 1.0f);
    char line[256];
    // %a prints the similarity exactly in hexadecimal, so a difference in the last bit still shows
    // up in diff.
    std::snprintf(line, sizeof line, "%s %s %d %d %d %d %d %d %d %d %d %d %d %a\n", query.name.c_str(),
                  templ.name.c_str(), blended, result.score, result.rotation, result.xBin, result.yBin, stageTwo,
                  trace.candidates, trace.correspondences, trace.groupRaw, trace.refinedRaw, trace.deepMatched ? 1 : 0,
                  static_cast<double>(similarity));
    return line;
}

}  // namespace

// Returns 2 for a bad command line or when there are no records, and 1 when a file or folder
// cannot be read or written.
int main(int argc, char **argv) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string recordsIn, recordsOut;
    std::vector<std::filesystem::path> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        // An option given last without its value fails this test and is reported below as unknown.
        if ((arg == "--threads" || arg == "--records" || arg == "--save-records") && i + 1 < argc) {
            const std::string value = argv[++i];
            // Text that is not a number becomes 0 in atoi and is then raised to one thread, as are
            // negative values.
            if (arg == "--threads") threads = static_cast<unsigned>(std::max(1, std::atoi(value.c_str())));
            if (arg == "--records") recordsIn = value;
            if (arg == "--save-records") recordsOut = value;
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "match_scores: unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        } else {
            dirs.push_back(arg);
        }
    }
    FP_Begin();
    std::vector<Record> records;
    if (!recordsIn.empty() && !Load(recordsIn, records)) {
        std::fprintf(stderr, "match_scores: cannot read the records of %s\n", recordsIn.c_str());
        return 1;
    }
    // Extracted records follow those loaded from a file, so both sources can be combined and
    // --save-records writes the union.
    for (const auto &dir : dirs)
        if (!Extract(dir, records)) return 1;
    if (!recordsOut.empty() && !Save(recordsOut, records)) {
        std::fprintf(stderr, "match_scores: cannot write %s\n", recordsOut.c_str());
        return 1;
    }
    if (records.empty()) {
        std::fputs("match_scores: no records (give set folders or --records)\n", stderr);
        return 2;
    }
    // Rows of the all-against-all table are handed out one query at a time and
    // written in query order.
    const std::size_t n = records.size();
    // Sized before the workers start, so the vector never reallocates under them. Each worker
    // appends only to the row whose number it drew, which is why no lock is needed.
    std::vector<std::string> rows(n);
    std::atomic<std::size_t> next{0}, done{0};
    auto work = [&] {
        // Each worker builds its own match workspace in its own buffer, which must outlive every
        // use of the pointer below.
        ridgematch::WorkBuffer<std::uint8_t> block(ridgematch::kMatchWorkspaceSize, ridgematch::Uninitialised{});
        auto *workspace = ::new (block.data()) ridgematch::barmatch::tagST_MatchInfoA;
        // The atomic increment gives each query to exactly one worker. With 3 records and 2
        // threads, the draws 0, 1 and 2 are rows, and 3 and 4 end the two workers.
        for (std::size_t q; (q = next++) < n;) {
            for (std::size_t t = 0; t < n; ++t) rows[q] += Line(records[q], records[t], *workspace);
            // Progress goes to stderr, so standard output holds nothing but the result lines.
            std::fprintf(stderr, "\rcompared %zu of %zu rows", ++done, n);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
    // All rows must be complete before any is written. Output then follows query order whatever
    // the number of threads, at the cost of holding all n * n lines in memory: 100 records make
    // 10,000 lines.
    for (auto &thread : pool) thread.join();
    std::fputc('\n', stderr);
    for (const std::string &row : rows) std::fputs(row.c_str(), stdout);
    return 0;
}
