// Confirmation codes the virtual module answers with, and byte helpers of its frames.
#pragma once

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "transport/byte_order.h"

namespace fpsim {

enum Confirmation : int {
    kOk = 0,
    kPacketError = 1,
    kNoFinger = 2,
    kTooFewFeatures = 7,
    kNoMatch = 8,
    kNotFound = 9,
    kMergeFailed = 10,
    kPageOutOfRange = 11,
    kTemplateReadError = 12,
    kDeleteFailed = 16,
    kWrongPassword = 19,
    kInvalidImage = 21,
    kBadRegister = 26,
    kBadRegisterValue = 27,
    kBadNotepadPage = 28,
    kLibraryFull = 31,
    kTakenApart = 55,
    kFingerPresent = 0xAA,
};

using byteorder::Be16;
using byteorder::Be32;
using byteorder::Le32;

inline void PushBe16(std::vector<std::uint8_t> &out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
inline std::uint32_t SumOf(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

}  // namespace fpsim
