// The FP_ functions of compressed image records, and the comparison of an image
// with a feature record.
#include <cstdio>
#include <cstring>

#include "api/library_state.h"
#include "extract/extract.h"
#include "image/image_record.h"
#include "image/record_compression.h"
#include "image/wsq_stream.h"
#include "match/verify_match.h"
#include "record/feature_record.h"
#include "record/memory.h"
#include "ridgematch.h"

using namespace ridgematch;

namespace {

constexpr int kMissingPointer = 663;
constexpr int kWrongImageSize = 701;

// Decompression reports why it refused a record with a number on standard output.
void PrintDiagnostic(int number) {
    std::printf("%d\n", number);
    std::fflush(stdout);
}

}  // namespace

extern "C" {

int FP_Compress(unsigned char cScannerType, unsigned char cEnrolResult, unsigned char cFingerCode,
                const unsigned char *pFingerImgBuf, int nCompressRatio, unsigned char *pCompressedImgBuf,
                char *strBuf) {
    if (strBuf) std::memset(strBuf, 0, FP_MESSAGE_SIZE);
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFingerImgBuf || !pCompressedImgBuf || !strBuf) return kFpBadArgument;
    if (nCompressRatio < kSmallestCompressRatio || nCompressRatio > kLargestCallerRatio) return kFpBadArgument;
    return CompressImageRecord({cScannerType, cEnrolResult, cFingerCode}, pFingerImgBuf, nCompressRatio,
                               pCompressedImgBuf, strBuf, WriteToWSQStream);
}

int FP_Decompress(const unsigned char *pCompressedImgBuf, unsigned char *pFingerImgBuf, char *strBuf) {
    if (strBuf) std::memset(strBuf, 0, FP_MESSAGE_SIZE);
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pCompressedImgBuf || !pFingerImgBuf || !strBuf) {
        PrintDiagnostic(kMissingPointer);
        return kFpBadArgument;
    }
    const ImageRecordContent content = ReadImageRecord(pCompressedImgBuf);
    if (content.fault != ImageRecordFault::kNone) {
        if (content.fault == ImageRecordFault::kNoImage) std::memset(pFingerImgBuf, 0, FP_IMAGE_SIZE);
        PrintDiagnostic(static_cast<int>(content.fault));
        return kFpBadArgument;
    }
    // The stream's frame header may claim up to 65535 x 65535 pixels: a frame larger
    // than the image is refused before the decoder allocates for it.
    DecodedFpImage decoded;
    const int decoding = ReadWSQStream(content.stream, FP_IMAGE_SIZE, decoded);
    if (decoding == kWsqCodecFailure) {
        std::snprintf(strBuf, FP_MESSAGE_SIZE, "%s", "Input compressed image is of unsupported format!");
        return kFpNotInitialised;
    }
    if (decoding == kWsqFrameTooLarge || decoded.width != FP_IMAGE_WIDTH || decoded.height != FP_IMAGE_HEIGHT) {
        PrintDiagnostic(kWrongImageSize);
        return kFpBadArgument;
    }
    std::memcpy(pFingerImgBuf, decoded.pixels.data(), FP_IMAGE_SIZE);
    return kFpSuccess;
}

int FP_ImageMatch(const unsigned char *pFingerImgBuf, const unsigned char *pFeatureData, float *pfSimilarity) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (pfSimilarity) *pfSimilarity = 0.0f;
    if (!pFingerImgBuf || !pFeatureData || !pfSimilarity) return kFpBadArgument;

    // The image's minutiae are the query, the stored record the template.
    const tagFpImage image{FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT, pFingerImgBuf};
    std::uint8_t query[kCompressedMinutiaeSize] = {};
    std::uint8_t templ[kCompressedMinutiaeSize] = {};
    ReferencePoints points;
    if (MakeFeatImplA(&image, query, &points) != kExtractOk) return kFpNotInitialised;
    if (MakeOwnFeatureFromIDFpData(pFeatureData, templ, nullptr) != 1) return kFpBadArgument;
    WorkBuffer<std::uint8_t> workspace(kMatchWorkspaceSize);
    if (!workspace) return kFpNoMemory;
    *pfSimilarity = VerifyMatch(workspace.data(), query, templ);
    return kFpSuccess;
}

}  // extern "C"
