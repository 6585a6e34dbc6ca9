/*
 * Builds the fixed-size image record and reads it back. Writing ends with the check byte, because
 * the CRC runs over everything before it. Reading bounds the length before the CRC relies on it,
 * and looks at the no-image marks only once the CRC has matched.
 */
#include "image/image_record.h"

#include <cstring>

#include "record/crc8.h"
#include "record/feature_record.h"

namespace ridgematch {
namespace {

void WriteHeader(std::uint8_t *record, std::uint8_t scannerType, std::uint8_t enrolResult, std::uint8_t fingerCode) {
    record[image_record::kKind] = image_record::kRecordKind;
    record[1] = 1;
    record[image_record::kScannerType] = scannerType;
    record[3] = 18;
    record[image_record::kEnrolResult] = enrolResult;
    record[image_record::kFingerCode] = fingerCode;
    std::memset(record + image_record::kReserved, 0xFF, image_record::kReservedLength);
}

// High byte first: a length of 300 is stored as 1, 44.
void WriteLength(std::uint8_t *record, std::size_t length) {
    record[image_record::kStreamLength] = static_cast<std::uint8_t>(length >> 8);
    record[image_record::kStreamLength + 1] = static_cast<std::uint8_t>(length);
}

// The check byte covers the header and the stream and follows the stream.
void Seal(std::uint8_t *record, std::size_t length) {
    // A 300-byte stream puts the check byte at offset 322; the longest, 20457 bytes, puts it at
    // 20479, the last byte of the record.
    const std::size_t covered = image_record::kStream + length;
    record[covered] = CRC8_BlockChecksum({record, covered});
}

}  // namespace

int MakeIDImgDataFromWsqBytes(std::uint8_t scannerType, std::uint8_t enrolResult, const std::uint8_t *stream,
                              std::uint8_t fingerCode, std::size_t length, std::uint8_t *record) {
    if (!record) return -1;
    std::memset(record, 0, kImageRecordSize);
    // Counts as success: the record is sealed with length 0, so ReadImageRecord answers kNoImage
    // for it.
    if (!stream) {
        WriteHeader(record, image_record::kNoImageScanner, image_record::kNoImageEnrolResult,
                    image_record::kNoImageFinger);
        WriteLength(record, 0);
        Seal(record, 0);
        return 1;
    }
    WriteHeader(record, scannerType, enrolResult, CheckFingerCodeB(fingerCode));
    WriteLength(record, length);
    // Stops before the copy could run past the buffer; the record then has neither stream nor
    // check byte.
    if (length > kMaxWsqStreamLength) return -3;
    std::memcpy(record + image_record::kStream, stream, length);
    Seal(record, length);
    return 1;
}

ImageRecordContent ReadImageRecord(const std::uint8_t *record) {
    const std::size_t length =
        (std::size_t{record[image_record::kStreamLength]} << 8) | record[image_record::kStreamLength + 1];
    // Two bytes can state up to 65535, which would send the CRC beyond the record.
    if (length > kMaxWsqStreamLength) return {ImageRecordFault::kBadLength, {}};
    const std::size_t covered = image_record::kStream + length;
    if (CRC8_BlockChecksum({record, covered}) != record[covered]) return {ImageRecordFault::kBadCheckByte, {}};
    if (record[image_record::kScannerType] == image_record::kNoImageScanner ||
        record[image_record::kEnrolResult] == image_record::kNoImageEnrolResult)
        return {ImageRecordFault::kNoImage, {}};
    return {ImageRecordFault::kNone, {record + image_record::kStream, length}};
}

}  // namespace ridgematch
