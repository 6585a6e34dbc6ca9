// The compressed image record: a fixed 20480-byte buffer with a small header, a WSQ
// stream of at most 20457 bytes and a CRC-8 check byte right after the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ridgematch {

inline constexpr std::size_t kImageRecordSize = 20480;
inline constexpr std::size_t kMaxWsqStreamLength = 20457;  // header 22 + stream + check byte = 20480

namespace image_record {
inline constexpr std::size_t kKind = 0;
inline constexpr std::size_t kScannerType = 2;
inline constexpr std::size_t kEnrolResult = 4;
inline constexpr std::size_t kFingerCode = 5;
inline constexpr std::size_t kReserved = 6;  // 14 bytes of 0xFF
inline constexpr std::size_t kReservedLength = 14;
inline constexpr std::size_t kStreamLength = 20;  // big-endian
inline constexpr std::size_t kStream = 22;
inline constexpr std::uint8_t kRecordKind = 0x59;  // "Y"
inline constexpr std::uint8_t kNoImageScanner = 255;
inline constexpr std::uint8_t kNoImageEnrolResult = 9;
inline constexpr std::uint8_t kNoImageFinger = 99;
}  // namespace image_record

// Zeroes the record and writes it around `stream`; without a stream, writes the
// record without an image. Returns 1, -1 when `record` is null, -3 when `length`
// exceeds 20457 (the header and length are written by then).
int MakeIDImgDataFromWsqBytes(std::uint8_t scannerType, std::uint8_t enrolResult, const std::uint8_t *stream,
                              std::uint8_t fingerCode, std::size_t length, std::uint8_t *record);

// What is wrong with a record read from outside; the values are the diagnostic
// numbers reported for them.
enum class ImageRecordFault : int {
    kNone = 0,
    kBadLength = 671,
    kBadCheckByte = 676,
    kNoImage = 684,
};

struct ImageRecordContent {
    ImageRecordFault fault = ImageRecordFault::kNone;
    std::span<const std::uint8_t> stream;  // set when there is no fault
};

// Checks the length, the check byte and the no-image marks of a 20480-byte record.
ImageRecordContent ReadImageRecord(const std::uint8_t *record);

}  // namespace ridgematch
