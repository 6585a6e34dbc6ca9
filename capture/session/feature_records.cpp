/*
 * Fixes the scanner type and finger code for extraction; the algorithm's own result, 1 on success,
 * passes through untranslated.
 */
#include "session/feature_records.h"

#include "fingerio/command_api.h"

namespace fingerio::session {
namespace {

constexpr unsigned char kScannerType = 1;
constexpr unsigned char kFingerCode = 11;

}  // namespace

int ExtractRecord(const unsigned char *image, unsigned char *feature) {
    return ZK_FP_FeatureExtract(kScannerType, kFingerCode, image, feature);
}

}  // namespace fingerio::session
