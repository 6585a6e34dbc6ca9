// The 512-byte feature record (the stored form of one finger) and its conversion
// to and from the 488-byte compressed minutiae record that extraction writes and
// matching reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ridgematch.h"

namespace ridgematch {

inline constexpr std::size_t kFeatureRecordSize = FP_FEATURE_SIZE;
inline constexpr std::size_t kCompressedMinutiaeSize = 488;
inline constexpr int kMaxMinutiae = 100;

// Offsets inside the feature record; the fields a caller reads are exported in
// ridgematch.h.
namespace feature {
inline constexpr std::size_t kKind = FP_FEATURE_KIND_OFFSET;
inline constexpr std::size_t kScannerType = FP_FEATURE_SCANNER_TYPE_OFFSET;
inline constexpr std::size_t kEnrolResult = FP_FEATURE_ENROL_RESULT_OFFSET;
inline constexpr std::size_t kFingerCode = FP_FEATURE_FINGER_CODE_OFFSET;
inline constexpr std::size_t kQuality = FP_FEATURE_QUALITY_OFFSET;
inline constexpr std::size_t kMinutiaeCount = FP_FEATURE_MINUTIAE_COUNT_OFFSET;
inline constexpr std::size_t kMinutiaeSlots = 31;
inline constexpr std::size_t kExtractionQuality = 431;
inline constexpr std::size_t kCheckByte = FP_FEATURE_CHECK_BYTE_OFFSET;
inline constexpr std::uint8_t kRecordKind = FP_FEATURE_KIND;
}  // namespace feature

// Offsets inside the compressed minutiae record.
namespace compressed {
inline constexpr std::size_t kMinutiaeCount = 1;
inline constexpr std::size_t kCarriedFrom = 2;  // bytes 2..478 travel with the feature record
inline constexpr std::size_t kCarriedLength = 477;
inline constexpr std::size_t kExtractionQuality = 402;
}  // namespace compressed

enum class EnrolResult : std::uint8_t {
    kMinutiae = FP_ENROL_RESULT_MINUTIAE,
    kEmpty = FP_ENROL_RESULT_EMPTY,
    kEmptyNoScanner = FP_ENROL_RESULT_EMPTY_NO_SCANNER,
};

// Reference points are never computed by this extraction; 65535 marks them absent.
struct ReferencePoints {
    int x1 = 65535, y1 = 65535, x2 = 65535, y2 = 65535;
};

// Finger codes 11..20 and 97..99 pass; every other code becomes 99.
std::uint8_t CheckFingerCodeB(std::uint8_t code);

// Quality byte of a record from the extraction quality Q (0..255).
std::uint8_t QualityFromExtraction(std::uint8_t extractionQuality);

// Builds a full record from `compressedRecord`, or the empty record when it is null
// (emptyKind 0 or 1: enrolment result 2; 2 or more: result 3, scanner type 0xFF).
// Returns 1, or -1 when `record` is null.
int MakeIDFpDataFromOwnFeature(std::uint8_t scannerType, const std::uint8_t *compressedRecord, std::uint8_t fingerCode,
                               const ReferencePoints &points, std::uint8_t *record, int emptyKind);

// Fills `compressedRecord` (zeroed by the caller) from a record; `count` may be null.
// Returns 1, or -1 on a null pointer, a wrong check byte or a minutiae count of 0.
int MakeOwnFeatureFromIDFpData(const std::uint8_t *record, std::uint8_t *compressedRecord, int *count);

}  // namespace ridgematch
