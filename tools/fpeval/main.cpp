// fpeval: FVC-style evaluation of feature extraction and comparison on folders of
// fingerprint images.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "error_rates.h"
#include "evaluation.h"
#include "image_set.h"
#include "plots.h"
#include "ridgematch.h"
#include "verification_trials.h"

namespace fpeval {
namespace {

// Repeats by hand what the code does, such as the range of exit statuses that Run and UsageError
// return, so a change there needs one here.
constexpr const char *kUsage =
    "Usage: fpeval [--threads N] [--output DIR] FOLDER...\n"
    "       fpeval --verification [--threads N] FOLDER...\n"
    "\n"
    "Evaluates the fingerprint algorithm on each FOLDER of 256 x 360 images named\n"
    "<finger>_<impression>.<ext> (binary PGM, BMP or raw), as the Fingerprint\n"
    "Verification Competitions do: every image is extracted, every impression is\n"
    "compared with the earlier impressions of its finger (genuine comparisons) and\n"
    "with the impressions of the other fingers (impostor comparisons, counted twice:\n"
    "the FVC way, first impressions only, and every pair, which small sets need for\n"
    "stable figures). A comparison with an image that gave no feature counts as\n"
    "score 0.\n"
    "\n"
    "Prints the failure-to-extract rate, the median extraction and comparison times,\n"
    "and for both impostor sets the equal error rate (EER), the lowest false\n"
    "non-match rate at a false match rate of at most 1% (FMR100), 0.1% (FMR1000)\n"
    "and 0 (FMRzero).\n"
    "\n"
    "With --verification it counts instead what a person meets, one row per FOLDER.\n"
    "Each finger with impressions 1 to 8 is enrolled from impressions 1 to 3; every\n"
    "set of three of its impressions 4 to 8 is one verification, which lets the\n"
    "person in when any of its attempts scores above 0.6. The impressions 4 to 8 of\n"
    "every other finger are the impostor attempts against the finger. Both are\n"
    "counted for two rules: \"best\" compares with the enrolment impression of the\n"
    "highest quality only, \"every\" takes the best score over all three. The row\n"
    "gives the share of verifications that let the person in, the impostor attempts\n"
    "accepted and the highest impostor score, for each rule.\n"
    "\n"
    "  --verification  count verifications as above\n"
    "  --threads N   worker threads (default: all cores)\n"
    "  --output DIR  write DIR/<set>-scores.txt (every comparison), the score\n"
    "                distributions DIR/<set>-distribution.svg and the ROC curves\n"
    "                DIR/<set>-roc.svg\n"
    "  -h, --help    this text\n"
    "\n"
    "Progress goes to standard error. Exit status: 0, 1 when a folder or image\n"
    "could not be read or an output not written, 2 on a usage error.\n";

// hardware_concurrency may return 0 when the count is unknown, and max then still gives one
// thread. An empty output path means that no files are written.
struct Options {
    bool verification = false;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::filesystem::path output;
    std::vector<std::filesystem::path> folders;
};

// Returns the exit status for usage errors, so that Run can report and leave in one statement.
int UsageError(const std::string &message) {
    std::fprintf(stderr, "fpeval: %s (see fpeval --help)\n", message.c_str());
    return 2;
}

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values: {1, 2, 3, 4} gives 3. An empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::ranges::nth_element(values, values.begin() + values.size() / 2);
    return values[values.size() / 2];
}

// Takes a share from 0 to 1, not a percentage: 0.0123 becomes 1.23%.
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", 100 * share);
    return text;
}

// The indent of 4 and the name width of 24 add up to the 2 and 26 of the heading in EvaluateSet;
// change them together or the columns shift.
void PrintRates(const char *label, std::size_t count, const ErrorRates &rates) {
    char name[64];
    std::snprintf(name, sizeof name, "%s (%zu)", label, count);
    std::printf("    %-24s %9s %9s %9s %9s\n", name, Percent(rates.eer).c_str(), Percent(rates.fmr100).c_str(),
                Percent(rates.fmr1000).c_str(), Percent(rates.fmrZero).c_str());
}

// Writes a failed comparison too, with its score of 0. The pairs marked impostor-fvc also belong
// to the set of every impostor pair, so that set is rebuilt from a score file by taking both
// impostor kinds.
bool WriteScores(const std::filesystem::path &path, const ImageSet &set, const Evaluation &evaluation,
                 std::string &error) {
    std::ofstream out(path);
    out << "# query template kind score (kind: genuine, impostor-fvc, impostor)\n";
    for (const Comparison &c : evaluation.comparisons)
        out << set.images[c.query].path.filename().string() << ' ' << set.images[c.templ].path.filename().string()
            << ' '
            << (c.genuine       ? "genuine"
                : c.fvcImpostor ? "impostor-fvc"
                                : "impostor")
            << ' ' << c.score << '\n';
    if (!out) error = "cannot write " + path.string();
    return static_cast<bool>(out);
}

// Evaluates one set and prints its figures; false when something could not be read or
// written.
bool EvaluateSet(const ImageSet &images, const Options &options) {
    const ImageSet *set = &images;
    std::string error;
    const Evaluation evaluation = Evaluate(*set, options.threads);
    bool ok = true;
    std::size_t failedExtractions = 0, fingers = 0;
    std::vector<double> extractionTimes, comparisonTimes;
    for (std::size_t i = 0; i < evaluation.extracted.size(); ++i) {
        const Extracted &e = evaluation.extracted[i];
        // Only an image that could not be read has a message and turns the result to false. An
        // empty record is a finding about the algorithm and just raises the failure count.
        if (!e.error.empty()) {
            std::fprintf(stderr, "fpeval: %s\n", e.error.c_str());
            ok = false;
        }
        failedExtractions += e.failed;
        // An image with an empty record did go through the extraction, so its time counts; an
        // unreadable one has no time.
        if (e.error.empty()) extractionTimes.push_back(e.micros);
        // The images are sorted by finger, so a new finger starts wherever the name differs from
        // the one before: a, a, b counts 2.
        fingers += i == 0 || set->images[i].finger != set->images[i - 1].finger;
    }
    std::vector<double> genuine, fvcImpostor, allImpostor;
    std::size_t failedGenuine = 0;
    for (const Comparison &c : evaluation.comparisons) {
        // A comparison skipped for a failed extraction has time 0 and would pull the median down.
        if (!c.failed) comparisonTimes.push_back(c.micros);
        if (c.genuine) {
            // Failed comparisons go in with their score of 0, so a failure to extract worsens the
            // FNMR and is not hidden by leaving the pair out.
            genuine.push_back(c.score);
            failedGenuine += c.failed;
            continue;
        }
        allImpostor.push_back(c.score);
        // The FVC impostors are a subset: they are in both lists.
        if (c.fvcImpostor) fvcImpostor.push_back(c.score);
    }
    std::printf("%s: %zu images of %zu fingers, %u threads\n", set->name.c_str(), set->images.size(), fingers,
                options.threads);
    // ReadImageSet refuses a folder without images, so the divisor is at least 1.
    std::printf("  failure to extract    %zu of %zu (%s)\n", failedExtractions, set->images.size(),
                Percent(static_cast<double>(failedExtractions) / static_cast<double>(set->images.size())).c_str());
    std::printf("  extraction time       median %.1f ms per image\n", Median(extractionTimes) / 1000);
    // The lower bound of 1e-9 seconds keeps the rate from dividing by zero.
    std::printf("  comparison time       median %.0f us per comparison; %zu comparisons, %.0f per second\n",
                Median(comparisonTimes), evaluation.comparisons.size(),
                static_cast<double>(evaluation.comparisons.size()) / std::max(evaluation.comparisonSeconds, 1e-9));
    std::printf("  genuine comparisons   %zu (%zu with a failed extraction)\n", genuine.size(), failedGenuine);
    // ComputeErrorRates needs both lists non-empty. A set with one finger, or one impression per
    // finger, ends here without being counted as an error.
    if (genuine.empty() || allImpostor.empty()) {
        std::printf("  error rates need genuine and impostor comparisons\n");
        return ok;
    }
    const ErrorRates allRates = ComputeErrorRates(genuine, allImpostor);
    // Keeps ComputeErrorRates from getting an empty list. The figures used in its place are not
    // shown, as the FVC row and curve are then left out.
    const ErrorRates fvcRates = fvcImpostor.empty() ? allRates : ComputeErrorRates(genuine, fvcImpostor);
    std::printf("  %-26s %9s %9s %9s %9s\n", "impostor comparisons", "EER", "FMR100", "FMR1000", "FMRzero");
    if (!fvcImpostor.empty()) PrintRates("FVC", fvcImpostor.size(), fvcRates);
    PrintRates("every pair", allImpostor.size(), allRates);
    if (options.output.empty()) return ok;

    const auto prefix = options.output / set->name;
    // The curves hold pointers to the two results above, which have to outlive the call to
    // WriteRocCurves.
    const Curve curves[] = {{"FVC impostors (" + std::to_string(fvcImpostor.size()) + ")", &fvcRates},
                            {"every impostor pair (" + std::to_string(allImpostor.size()) + ")", &allRates}};
    // Without FVC impostors, last(1) leaves just the curve over every pair.
    const std::span<const Curve> shown = fvcImpostor.empty() ? std::span(curves).last(1) : std::span(curves);
    // The chain stops at the first file that fails, so error holds that file's message and the
    // files after it are not written.
    const bool written = WriteScores(prefix.string() + "-scores.txt", *set, evaluation, error) &&
                         WriteScoreHistogram(prefix.string() + "-distribution.svg", set->name + ": score distributions",
                                             genuine, allImpostor, error) &&
                         WriteRocCurves(prefix.string() + "-roc.svg", set->name + ": ROC", shown, error);
    if (!written) std::fprintf(stderr, "fpeval: %s\n", error.c_str());
    return ok && written;
}

// Takes strings only, since both heading lines go through it. Its widths are repeated in the row
// format of VerifySet and have to stay equal to them.
constexpr const char *kVerificationHeader = "%-16s %7s %13s %8s %8s %9s %11s %11s %7s %7s\n";

// Each heading is stacked over two lines, so the columns read "impostor attempts", "accepted best"
// or "highest every".
void PrintVerificationHeader() {
    std::printf(kVerificationHeader, "set", "fingers", "verifications", "in best", "in every", "impostor", "accepted",
                "accepted", "highest", "highest");
    std::printf(kVerificationHeader, "", "", "", "", "", "attempts", "best", "every", "best", "every");
}

// Gives a count with its share: 3 of 200 is "3 (1.50%)". With nothing to count from, the share is
// 0.00% instead of a division by zero.
std::string Share(std::size_t count, std::size_t of) {
    return std::to_string(count) + " (" +
           Percent(of == 0 ? 0.0 : static_cast<double>(count) / static_cast<double>(of)) + ")";
}

// Counts the verifications of one set and prints its row; false when an image could not
// be read.
bool VerifySet(const ImageSet &images, const Options &options) {
    const ImageSet *set = &images;
    double seconds = 0;
    const std::vector<Extracted> extracted = ExtractImages(*set, options.threads, seconds);
    bool ok = true;
    // An unreadable image is reported and makes the result false, but the set is still counted.
    for (const Extracted &e : extracted) {
        if (e.error.empty()) continue;
        std::fprintf(stderr, "fpeval: %s\n", e.error.c_str());
        ok = false;
    }
    // The records must be in the order of the set's images, as ExtractImages returns them.
    const VerificationFigures figures = CountVerifications(*set, extracted, options.threads);
    // Goes to standard error so that the table on standard output holds rows only.
    if (figures.skippedFingers != 0)
        std::fprintf(stderr, "fpeval: %s: %zu fingers lack one of the impressions 1 to 8 and are left out\n",
                     set->name.c_str(), figures.skippedFingers);
    // Both rules are measured against the same number of verifications; with none the share is 0.
    auto admitted = [&](const RuleFigures &rule) {
        return Percent(figures.verifications == 0
                           ? 0.0
                           : static_cast<double>(rule.admitted) / static_cast<double>(figures.verifications));
    };
    std::printf("%-16s %7zu %13zu %8s %8s %9zu %11s %11s %7.3f %7.3f\n", set->name.c_str(), figures.fingers,
                figures.verifications, admitted(figures.bestTemplate).c_str(),
                admitted(figures.everyImpression).c_str(), figures.impostorAttempts,
                Share(figures.bestTemplate.impostorsAccepted, figures.impostorAttempts).c_str(),
                Share(figures.everyImpression.impostorsAccepted, figures.impostorAttempts).c_str(),
                static_cast<double>(figures.bestTemplate.highestImpostor),
                static_cast<double>(figures.everyImpression.highestImpostor));
    // Output to a file or pipe is held in a buffer; flushing shows each row as soon as its folder
    // is done.
    std::fflush(stdout);
    return ok;
}

// Reads all arguments before any work starts, so a usage error costs no evaluation. Folders and
// options may be mixed in any order, and help ends the run at once, whatever follows it.
int Run(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--verification") {
            options.verification = true;
        } else if (arg == "--threads" || arg == "--output") {
            // Tested before the index moves on, so argv is not read past its last argument.
            if (i + 1 == argc) return UsageError(std::string(arg) + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--output") {
                options.output = value;
                continue;
            }
            char *end = nullptr;
            const long threads = std::strtol(value.c_str(), &end, 10);
            // Trailing letters leave end short of the terminator. An empty value parses as 0 and
            // an overflowing one as the largest or smallest long, so the range test refuses both.
            if (*end != '\0' || threads < 1 || threads > 1024)
                return UsageError("--threads takes a count of 1 to 1024");
            options.threads = static_cast<unsigned>(threads);
        } else if (arg.starts_with("-")) {
            return UsageError("unknown option " + std::string(arg));
        } else {
            options.folders.emplace_back(arg);
        }
    }
    if (options.folders.empty()) return UsageError("no folder given");
    if (options.verification && !options.output.empty()) return UsageError("--verification writes no output files");
    if (!options.output.empty()) {
        std::error_code code;
        // A folder that exists already is no error here. Creating it now reports an unusable path
        // before the long evaluation, not after it.
        std::filesystem::create_directories(options.output, code);
        if (code) {
            std::fprintf(stderr, "fpeval: cannot create %s: %s\n", options.output.c_str(), code.message().c_str());
            return 1;
        }
    }
    // Runs once, before the first folder and so before any worker thread exists.
    FP_Begin();
    bool ok = true;
    if (options.verification) PrintVerificationHeader();
    for (const auto &folder : options.folders) {
        std::string error;
        const auto set = ReadImageSet(folder, error);
        if (!set) std::fprintf(stderr, "fpeval: %s\n", error.c_str());
        // The test of set comes first because an empty optional must not be dereferenced. The old
        // ok comes last, so a failure in one folder does not keep the following ones from being
        // evaluated.
        ok = set && (options.verification ? VerifySet(*set, options) : EvaluateSet(*set, options)) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace fpeval

int main(int argc, char **argv) { return fpeval::Run(argc, argv); }
