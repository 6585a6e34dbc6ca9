// Feature records as the small interfaces make and compare them with the library's
// algorithm.
#pragma once

#include <cstddef>

namespace fingerio::session {

inline constexpr std::size_t kFeatureSize = 512;
inline constexpr std::size_t kQualityByte = 6;  // the record's quality, 0 to 100

// Two records of one finger are more similar than this.
inline constexpr float kMatchSimilarity = 0.6f;
inline bool IsMatch(float similarity) { return similarity > kMatchSimilarity; }

// The record of a sensor image (scanner type 1, finger code 11): ZK_FP_FeatureExtract's
// result.
int ExtractRecord(const unsigned char *image, unsigned char *feature);

}  // namespace fingerio::session
