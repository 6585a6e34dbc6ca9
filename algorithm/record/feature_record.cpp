/*
 * Converts between the compressed minutiae record and the sealed feature record. Both directions
 * copy one block of minutiae bytes unchanged and rebuild the header fields around it. Writing ends
 * with the check byte, and reading verifies it before anything else is used.
 */
#include "record/feature_record.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "record/crc8.h"

namespace ridgematch {
namespace {

// The check byte covers every byte before it, so this must come after the last write to the
// record.
void Seal(std::uint8_t *record) {
    record[feature::kCheckByte] = CRC8_BlockChecksum(std::span<const std::uint8_t>(record, feature::kCheckByte));
}

// An absent point leaves its three bytes as the caller filled them. Of y nine bits are kept: 300
// is stored as 44 and 1.
void WritePoint(std::uint8_t *at, int x, int y) {
    if (x >= 65535) return;
    at[0] = static_cast<std::uint8_t>(x & 0xFF);
    at[1] = static_cast<std::uint8_t>(y & 0xFF);
    at[2] = static_cast<std::uint8_t>((y >> 8) & 1);
}

void WriteEmpty(std::uint8_t scannerType, std::uint8_t fingerCode, std::uint8_t *record, int emptyKind) {
    const bool withoutScanner = emptyKind >= 2;
    std::memset(record, 0, kFeatureRecordSize);
    record[feature::kKind] = feature::kRecordKind;
    record[1] = 1;
    record[feature::kScannerType] = withoutScanner ? 0xFF : scannerType;
    record[3] = 18;
    record[feature::kEnrolResult] =
        static_cast<std::uint8_t>(withoutScanner ? EnrolResult::kEmptyNoScanner : EnrolResult::kEmpty);
    record[feature::kFingerCode] = CheckFingerCodeB(fingerCode);
    // The fill runs up to the check byte, so the zeros for quality, count and bytes 20 and 21 have
    // to be written after it.
    std::memset(record + 6, 0xFF, feature::kCheckByte - 6);
    record[feature::kQuality] = 0;
    record[feature::kMinutiaeCount] = 0;
    record[20] = 0;
    record[21] = 0;
    Seal(record);
}

}  // namespace

std::uint8_t CheckFingerCodeB(std::uint8_t code) {
    const bool finger = code >= 11 && code <= 20;
    const bool special = code >= 97 && code <= 99;
    return finger || special ? code : 99;
}

std::uint8_t QualityFromExtraction(std::uint8_t extractionQuality) {
    // The product is computed as int, so it cannot wrap at 255. Quality 100 gives 42, and from 234
    // on the result is 100.
    return static_cast<std::uint8_t>(std::min(100, 3 * extractionQuality / 7));
}

int MakeIDFpDataFromOwnFeature(std::uint8_t scannerType, const std::uint8_t *compressedRecord, std::uint8_t fingerCode,
                               const ReferencePoints &points, std::uint8_t *record, int emptyKind) {
    if (!record) return -1;
    if (!compressedRecord) {
        WriteEmpty(scannerType, fingerCode, record, emptyKind);
        return 1;
    }
    std::memset(record, 0, kFeatureRecordSize);
    record[feature::kKind] = feature::kRecordKind;
    record[1] = 1;
    record[feature::kScannerType] = scannerType;
    record[3] = 18;
    record[feature::kEnrolResult] = static_cast<std::uint8_t>(EnrolResult::kMinutiae);
    record[feature::kFingerCode] = CheckFingerCodeB(fingerCode);
    record[feature::kQuality] = QualityFromExtraction(compressedRecord[compressed::kExtractionQuality]);
    record[feature::kMinutiaeCount] = compressedRecord[compressed::kMinutiaeCount];
    record[20] = 1;
    record[21] = 154;
    // Bytes 22 to 30 hold three-byte groups up to the minutiae slots. WritePoint fills the first
    // two only for points that are present, and the third stays 0xFF.
    std::memset(record + 22, 0xFF, 9);
    WritePoint(record + 22, points.x1, points.y1);
    WritePoint(record + 25, points.x2, points.y2);
    // Compressed bytes 2 to 478 land at 31 to 507, which puts the extraction quality from offset
    // 402 at 431.
    std::memcpy(record + feature::kMinutiaeSlots, compressedRecord + compressed::kCarriedFrom,
                compressed::kCarriedLength);
    Seal(record);
    return 1;
}

int MakeOwnFeatureFromIDFpData(const std::uint8_t *record, std::uint8_t *compressedRecord, int *count) {
    if (!record || !compressedRecord) return -1;
    // On a mismatch neither the output record nor count has been touched.
    if (CRC8_BlockChecksum(std::span<const std::uint8_t>(record, feature::kCheckByte)) != record[feature::kCheckByte])
        return -1;
    if (count) *count = 0;
    std::memcpy(compressedRecord + compressed::kCarriedFrom, record + feature::kMinutiaeSlots,
                compressed::kCarriedLength);
    compressedRecord[0] = 3;
    const int stored = record[feature::kMinutiaeCount];
    // By now the carried bytes are already copied and count is 0, so a caller must go by the
    // return value and not by the buffer.
    if (stored == 0) return -1;
    // A stored count of 120 becomes 100, the most minutiae the matcher's arrays hold. The copied
    // bytes are not affected.
    const int kept = std::min(stored, kMaxMinutiae);
    compressedRecord[compressed::kMinutiaeCount] = static_cast<std::uint8_t>(kept);
    if (count) *count = kept;
    return 1;
}

}  // namespace ridgematch
