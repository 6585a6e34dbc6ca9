/*
 * Rates an image by extracting its whole feature record and keeping one byte; a failure gives 0,
 * which lies below every threshold of the capture loop.
 */
#include "session/image_quality.h"

#include <array>

#include "ridgematch.h"

namespace fingerio::session {
namespace {

constexpr unsigned char kScannerType = 1;
constexpr unsigned char kFingerCode = 11;

}  // namespace

int ImageQuality(std::span<const std::uint8_t, FINGERIO_IMAGE_SIZE> image) {
    if (FP_Begin() != 1) return 0;
    std::array<unsigned char, FP_FEATURE_SIZE> record{};
    if (FP_FeatureExtract(kScannerType, kFingerCode, image.data(), record.data()) != 1) return 0;
    return record[FP_FEATURE_QUALITY_OFFSET];
}

}  // namespace fingerio::session
