/*
 * Extracts one record per image, then scores every pair of records, and times both phases.
 * Evaluate lets the extraction end before a comparison starts, because each comparison reads two
 * finished records by index. A job writes only its own element of a vector sized beforehand, so
 * the jobs need no lock among themselves. Element i of the extracted records belongs to image i of
 * the set.
 */
#include "evaluation.h"

#include <chrono>
#include <map>

#include "imagefile/image_file.h"
#include "parallel.h"

namespace fpeval {
namespace {

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

constexpr unsigned char kScannerType = 1;
constexpr unsigned char kFingerCode = 99;

void Extract(const Impression &image, Extracted &out) {
    std::string error;
    const auto grey = imagefile::ReadSensorImage(image.path, error);
    if (!grey) {
        // The reader's message is stored only on this path. An image that was read but gave an
        // empty record fails without a message, which lets callers tell the two apart.
        out.failed = true;
        out.error = error;
        return;
    }
    // The clock starts once the file is read, so the time covers the extraction alone.
    const auto start = Clock::now();
    FP_FeatureExtract(kScannerType, kFingerCode, grey->pixels.data(), out.record.data());
    out.micros = MicrosSince(start);
    out.failed = out.record[FP_FEATURE_ENROL_RESULT_OFFSET] == FP_ENROL_RESULT_EMPTY;
}

// Every pair of images, the earlier one as template.
std::vector<Comparison> PlanComparisons(const ImageSet &set) {
    std::map<std::string, int> firstImpression;
    for (const Impression &image : set.images) {
        // emplace leaves an existing entry as it is, so the map ends with the lowest impression
        // number of each finger, which need not be 1.
        auto [at, fresh] = firstImpression.emplace(image.finger, image.impression);
        if (!fresh && image.impression < at->second) at->second = image.impression;
    }
    auto isFirst = [&](const Impression &image) { return firstImpression.at(image.finger) == image.impression; };
    std::vector<Comparison> plan;
    for (std::size_t t = 0; t < set.images.size(); ++t) {
        // Images a_1, a_2, b_1, b_2 give six comparisons: two genuine and four impostor, of which
        // only b_1 against a_1 is an fvcImpostor. The plan grows with the square of the number of
        // images.
        for (std::size_t q = t + 1; q < set.images.size(); ++q) {
            const Impression &a = set.images[t], &b = set.images[q];
            const bool genuine = a.finger == b.finger;
            plan.push_back({q, t, genuine, !genuine && isFirst(a) && isFirst(b)});
        }
    }
    return plan;
}

}  // namespace

std::vector<Extracted> ExtractImages(const ImageSet &set, unsigned threads, double &seconds) {
    std::vector<Extracted> extracted(set.images.size());
    const auto start = Clock::now();
    ParallelFor(set.images.size(), threads, set.name + ": extracting",
                [&](std::size_t i) { Extract(set.images[i], extracted[i]); });
    seconds = MicrosSince(start) / 1e6;
    return extracted;
}

Evaluation Evaluate(const ImageSet &set, unsigned threads) {
    Evaluation evaluation;
    evaluation.extracted = ExtractImages(set, threads, evaluation.extractionSeconds);
    evaluation.comparisons = PlanComparisons(set);
    const auto start = Clock::now();
    ParallelFor(evaluation.comparisons.size(), threads, set.name + ": comparing", [&](std::size_t i) {
        Comparison &c = evaluation.comparisons[i];
        const Extracted &query = evaluation.extracted[c.query], &templ = evaluation.extracted[c.templ];
        // Such a pair keeps score 0 and time 0 and stays in the list as failed.
        if (query.failed || templ.failed) {
            c.failed = true;
            return;
        }
        float similarity = 0;
        const auto begin = Clock::now();
        const int result = FP_FeatureMatch(query.record.data(), templ.record.data(), &similarity);
        c.micros = MicrosSince(begin);
        c.failed = result != 1;
        c.score = c.failed ? 0.0 : similarity;
    });
    evaluation.comparisonSeconds = MicrosSince(start) / 1e6;
    return evaluation;
}

}  // namespace fpeval
