/*
 * Thin wrappers that turn the algorithm library's C calls and status codes into bool, optional and
 * integer results.
 */
#include "integration/features.h"

namespace fingerio::integration {
namespace {

constexpr unsigned char kScannerType = 1;

}  // namespace

unsigned char FingerCodeByte(int code) {
    return static_cast<unsigned char>(code >= 0 && code <= 255 ? code : kAnyFinger);
}

bool Extract(std::span<const std::uint8_t, FP_IMAGE_SIZE> image, int fingerCode, FeatureRecord &record) {
    return FP_FeatureExtract(kScannerType, FingerCodeByte(fingerCode), image.data(), record.data()) == 1;
}

int Quality(const FeatureRecord &record) { return record[FP_FEATURE_QUALITY_OFFSET]; }

std::optional<float> Similarity(const std::uint8_t *query, const std::uint8_t *templet) {
    float similarity = 0.0f;
    // Only a return of 1 counts as success, so a failed comparison cannot pass for a similarity of
    // 0.
    if (FP_FeatureMatch(query, templet, &similarity) != 1) return std::nullopt;
    return similarity;
}

// The cast drops the fraction without rounding: 0.6129 gives 612.
int Permille(float similarity) { return static_cast<int>(1000.0f * similarity); }

}  // namespace fingerio::integration
