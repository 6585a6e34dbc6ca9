// Compressed image records: an image packed by the algorithm's WSQ compression, and
// unpacked again from a record or its Base64 text.
#include <array>
#include <cstdio>
#include <string>

#include "codes/result_codes.h"
#include "fingerio/integration.h"
#include "integration/features.h"
#include "integration/library_state.h"
#include "integration/messages.h"
#include "integration/texts.h"
#include "ridgematch.h"

namespace fingerio::integration {
namespace {

using result::kCompressionFailed;
using result::kDecompressionFailed;

constexpr unsigned char kScannerType = 17;
constexpr unsigned char kEnrolResult = 1;
constexpr int kCompressionRatio = 5;
constexpr std::size_t kAlgorithmMessageRoom = 256;

// The record's header: the stream length L (big-endian) at 20, the stream from 22 and
// its check byte after it.
constexpr std::size_t kStreamLengthOffset = 20;
constexpr std::size_t kStreamOffset = 22;

std::size_t UsedLength(const unsigned char *record) {
    return kStreamOffset + (record[kStreamLengthOffset] << 8 | record[kStreamLengthOffset + 1]) + 1;
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

int ZK_WSQFileEncrypt(const unsigned char *pImageData, int, int, int figPos, unsigned char *pWSQdata,
                      unsigned int *wsqLen) {
    StartAlgorithm();
    std::array<char, kAlgorithmMessageRoom> message{};
    if (FP_Compress(kScannerType, kEnrolResult, FingerCodeByte(figPos), pImageData, kCompressionRatio, pWSQdata,
                    message.data()) != 1)
        return kCompressionFailed;
    if (wsqLen) *wsqLen = static_cast<unsigned int>(UsedLength(pWSQdata));
    return 0;
}

int ZK_WSQFileDecrypt(const unsigned char *wsqFileData, int len, unsigned char *lpFpImage, int) {
    StartAlgorithm();
    // The record is read only as far as the bytes given reach.
    if (!wsqFileData || len < static_cast<int>(kStreamOffset) ||
        UsedLength(wsqFileData) > static_cast<std::size_t>(len))
        return kDecompressionFailed;
    std::array<char, kAlgorithmMessageRoom> message{};
    const int result = FP_Decompress(wsqFileData, lpFpImage, message.data());
    std::printf("FP_Decompress ret = %d , error = %s\r\n", result, message.data());
    return result == 1 ? 0 : kDecompressionFailed;
}

int FinImageDecompress(const char *lpComFpImage, const char *, int, int, unsigned char *lpFpImage, char *lpErrMsg) {
    const std::string record = DecodeBase64Prefix(lpComFpImage, FP_COMPRESSED_IMAGE_SIZE);
    return Report(lpErrMsg, ZK_WSQFileDecrypt(reinterpret_cast<const unsigned char *>(record.data()),
                                              static_cast<int>(record.size()), lpFpImage, FP_IMAGE_SIZE));
}

}  // extern "C"
