// fptool compare: the similarity of two prints, as the service would judge it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "byte_files.h"
#include "command.h"
#include "extraction.h"
#include "ridgematch.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool compare [--threshold T] PRINT PRINT\n"
    "\n"
    "Compares two prints and prints their similarity (0 to 1) and whether it lies\n"
    "above the threshold. Each PRINT is an image (PGM, BMP or raw 256 x 360) or a\n"
    "512-byte feature record as `fptool extract --record` writes it.\n"
    "\n"
    "  --threshold T  a match lies strictly above T (default 0.6, the service's)\n"
    "\n"
    "Exit status: 0 when both prints were compared (match or not), 1 otherwise.\n";

// Declared ahead because the command needs its address, while the body needs the command for its
// error messages.
int Run(std::span<char *const> args);

}  // namespace

// A const object at namespace scope is private to its source file by default; extern makes it
// visible to the command list.
extern const Command kCompareCommand{"compare", "similarity of two prints (images or feature records)", kUsage, Run};

namespace {

using FeatureRecord = std::array<std::uint8_t, ridgematch::kFeatureRecordSize>;

// The feature record of a print file: the file itself when it is a record, else
// the record extracted from the image.
std::optional<FeatureRecord> RecordOf(const std::string &path, std::string &error) {
    // The size alone decides: a file of exactly 512 bytes is taken as a record, and damaged
    // contents show up only when the matcher returns its code. Other sizes, and files that cannot
    // be read, go on to ExtractFile.
    if (auto bytes = ReadBytes(path, error); bytes && bytes->size() == ridgematch::kFeatureRecordSize) {
        FeatureRecord record;
        std::memcpy(record.data(), bytes->data(), record.size());
        return record;
    }
    auto extraction = ExtractFile(path, error);
    if (!extraction) return std::nullopt;
    // The file was read but extraction gave no feature, so there is no record to copy.
    if (extraction->result != 0) {
        error = path + ": no feature (" + ResultText(extraction->result) + ")";
        return std::nullopt;
    }
    FeatureRecord record;
    std::memcpy(record.data(), extraction->record, record.size());
    return record;
}

int Run(std::span<char *const> args) {
    // Parsed as a double and narrowed for the comparison. The float nearest 0.6 is about
    // 0.60000002, which lies above the double 0.6, so without the narrowing a score equal to the
    // threshold would count as a match.
    double threshold = 0.6;
    std::vector<std::string> prints;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--threshold") == 0) {
            // Steps on to the value and catches an option that ends the line. If the option is
            // repeated, the last value holds.
            if (++i == args.size()) return Fail(kCompareCommand, "--threshold needs a number");
            char *end = nullptr;
            threshold = std::strtod(args[i], &end);
            // Refuses text with no number at the start or with anything after it, such as "0.6x".
            if (end == args[i] || *end != '\0' || threshold < 0 || threshold > 1)
                return Fail(kCompareCommand, std::string("--threshold wants a number from 0 to 1, not ") + args[i]);
        } else if (args[i][0] == '-' && args[i][1] != '\0') {
            return Fail(kCompareCommand, std::string("unknown option ") + args[i] + " (see fptool compare --help)");
        } else {
            // A lone "-" also lands here and is treated as a file name.
            prints.emplace_back(args[i]);
        }
    }
    if (prints.size() != 2) return Fail(kCompareCommand, "two prints wanted (see fptool compare --help)");

    std::array<FeatureRecord, 2> records;
    // Both records must exist before the matcher runs; the first print that fails ends the command
    // with its own message.
    for (std::size_t i = 0; i < 2; ++i) {
        std::string error;
        auto record = RecordOf(prints[i], error);
        if (!record) return Fail(kCompareCommand, error);
        records[i] = *record;
    }
    FP_Begin();
    float similarity = 0;
    // Only a result of 1 makes `similarity` meaningful. The first print on the command line is
    // passed first.
    const int result = FP_FeatureMatch(records[0].data(), records[1].data(), &similarity);
    if (result != 1)
        return Fail(kCompareCommand, "the comparison failed with code " + std::to_string(result) +
                                         " (-1: not feature records or damaged ones, -3: a record without minutiae)");
    // Compared as the matcher's float, as the service does, so that T itself is no match.
    std::printf("similarity %.4f: %s (threshold %g)\n", similarity,
                similarity > static_cast<float>(threshold) ? "match" : "no match", threshold);
    return 0;
}

}  // namespace
}  // namespace fptool
