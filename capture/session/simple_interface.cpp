// The simple interface: a few calls over the session, the live-scan capture and the
// algorithm.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fingerio/command_api.h"
#include "fingerio/data_utils.h"
#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "fingerio/session.h"
#include "fingerio/simple.h"
#include "session/feature_records.h"

namespace {

using fingerio::session::ExtractRecord;
using fingerio::session::IsMatch;
using fingerio::session::kFeatureSize;
using fingerio::session::kMatchSimilarity;
using fingerio::session::kQualityByte;

// The algorithm reports success as 1, while this interface uses 0 for success and 1 for no match.
// Results must therefore be translated, not passed through.
constexpr int kAlgorithmOk = 1;
constexpr int kNoMatch = 1;
constexpr int kBadArgument = -1;
// The codes are told apart by call: -1 means a failed session from openDevice but a bad argument
// from getFigTemplate.
constexpr int kSessionFailed = -1, kAlgorithmFailed = -2, kComparisonFailed = -3, kNotAlike = -4;

// A longer buffer is accepted; the length only has to cover one whole record.
bool IsRecord(const unsigned char *record, int length) { return record && length >= static_cast<int>(kFeatureSize); }

// Copies a text into a caller's room of *room bytes; the room becomes the length.
int PutText(const std::string &text, unsigned char *dest, int *room) {
    // The sign is tested before the cast, which would turn a negative room into a huge one. A text
    // of exactly *room bytes fits, because no closing zero is written.
    if (!dest || !room || *room < 0 || text.size() > static_cast<std::size_t>(*room)) return -1;
    std::copy(text.begin(), text.end(), dest);
    *room = static_cast<int>(text.size());
    return 0;
}

}  // namespace

extern "C" {

int openDevice(void) {
    if (Device_Init() != 0) return kSessionFailed;
    // The algorithm is begun only once the session is open; closeDevice ends them in the reverse
    // order.
    return ZK_FP_Begin() == kAlgorithmOk ? 0 : kAlgorithmFailed;
}

int closeDevice(void) {
    ZK_FP_End();
    return Device_Close();
}

int getDevState(void) {
    // The state is found by starting a capture on channel 0, so the call does more than look. An
    // error number comes back with its sign reversed.
    const int result = LIVESCAN_BeginCapture(0);
    return result == LIVESCAN_OK ? 0 : -result;
}

int getFirmVersion(char *pcBuff) { return FPModule_GetFirVersion(pcBuff); }
int checkFinger(void) { return FPModule_CheckFinger(0); }

// The length is output only: its incoming value is not read, so pcBuf must have room for
// kFeatureSize bytes.
int readFigFeature(unsigned char *pcBuf, int *pnBufLen) {
    if (!pcBuf || !pnBufLen) return kBadArgument;
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    if (LIVESCAN_GetFPRawData(0, image.data()) != LIVESCAN_OK) return -1;
    const int result = ExtractRecord(image.data(), pcBuf);
    *pnBufLen = static_cast<int>(kFeatureSize);
    return result == kAlgorithmOk ? 0 : result;
}

int getFigTemplate(const unsigned char *pcBuf1, const unsigned char *pcBuf2, const unsigned char *pcBuf3, int nBufLen1,
                   int nBufLen2, int BufLen3, unsigned char *pcBuf4, int *pnBufLen) {
    if (!IsRecord(pcBuf1, nBufLen1) || !IsRecord(pcBuf2, nBufLen2) || !IsRecord(pcBuf3, BufLen3) || !pcBuf4 ||
        !pnBufLen)
        return kBadArgument;
    // Begun here as well, so the call does not depend on openDevice having run.
    if (ZK_FP_Begin() != kAlgorithmOk) return kAlgorithmFailed;
    const std::array<const unsigned char *, 3> records{pcBuf1, pcBuf2, pcBuf3};
    // Each record is compared with both others. One pair below kMatchSimilarity rejects the set,
    // even if the other two pairs agree.
    constexpr std::array<std::pair<int, int>, 3> kPairs{{{0, 1}, {0, 2}, {1, 2}}};
    for (const auto &[a, b] : kPairs) {
        float similarity = 0;
        if (ZK_FP_FeatureMatch(records[a], records[b], &similarity) != kAlgorithmOk) return kComparisonFailed;
        if (similarity < kMatchSimilarity) return kNotAlike;
    }
    // The highest quality byte; max_element keeps the earliest of equals.
    const auto best = *std::max_element(records.begin(), records.end(),
                                        [](auto *x, auto *y) { return x[kQualityByte] < y[kQualityByte]; });
    // The template is one of the three records unchanged, not a blend of them: with quality bytes
    // 40, 70 and 70, the second is copied.
    std::copy_n(best, kFeatureSize, pcBuf4);
    *pnBufLen = static_cast<int>(kFeatureSize);
    return 0;
}

int matchFingerNoEnc(const unsigned char *pcFinger1, int nLen1, const unsigned char *pcFinger2, int nLen2) {
    if (!IsRecord(pcFinger1, nLen1) || !IsRecord(pcFinger2, nLen2)) return kBadArgument;
    float similarity = 0;
    // A comparison that fails and one that finds different fingers both give 1; only unusable
    // arguments give -1.
    if (ZK_FP_FeatureMatch(pcFinger1, pcFinger2, &similarity) != kAlgorithmOk) return kNoMatch;
    return IsMatch(similarity) ? 0 : kNoMatch;
}

// Passes the live-scan status on as it is, whereas readFigFeature turns a failed capture into -1.
int GetFPData(unsigned char *pRawData) { return LIVESCAN_GetFPRawData(0, pRawData); }

int base64Encode(const unsigned char *src, int srcLen, char *dest, int *destLen) {
    if (!src || srcLen < 0) return -1;
    // destLen carries the room in and the length out. Three source bytes need a room of 4, and the
    // caller must add a closing zero if it wants one.
    return PutText(base64.base64_encode(src, srcLen), reinterpret_cast<unsigned char *>(dest), destLen);
}

int base64Decode(const char *src, int srcLen, unsigned char *dest, int *destLen) {
    if (!src || srcLen < 0) return -1;
    // The decoded bytes may contain zeros, so the length in destLen is the only sign of where they
    // end.
    return PutText(base64.base64_decode(src, srcLen), dest, destLen);
}

}  // extern "C"
