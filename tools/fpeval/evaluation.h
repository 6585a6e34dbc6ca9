// Extraction of every image of a set and comparison of every pair of records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image_set.h"
#include "ridgematch.h"

namespace fpeval {

struct Extracted {
    std::array<std::uint8_t, FP_FEATURE_SIZE> record{};
    bool failed = false;  // unreadable image, or no usable feature (empty record)
    std::string error;    // why the image could not be read
    double micros = 0;    // extraction time
};

// One comparison of a later impression (query) against an earlier one (template).
struct Comparison {
    std::size_t query;
    std::size_t templ;
    bool genuine;      // same finger
    bool fvcImpostor;  // the first impressions of two different fingers
    double score = 0;  // 0 when either record is empty
    bool failed = false;
    double micros = 0;
};

struct Evaluation {
    std::vector<Extracted> extracted;
    std::vector<Comparison> comparisons;
    double extractionSeconds = 0;  // wall time of each phase
    double comparisonSeconds = 0;
};

// Extracts every image of the set, index for index, on `threads` threads; sets `seconds`
// to the wall time taken.
std::vector<Extracted> ExtractImages(const ImageSet &set, unsigned threads, double &seconds);

// Extracts every image and compares every pair, on `threads` threads.
Evaluation Evaluate(const ImageSet &set, unsigned threads);

}  // namespace fpeval
