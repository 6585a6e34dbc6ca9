// The FP_ functions of compressed image records.
#include <cstring>

#include "api/library_state.h"
#include "ridgematch.h"

using namespace ridgematch;

extern "C" {

int FP_Compress(unsigned char, unsigned char, unsigned char, const unsigned char *pFingerImgBuf,
                int nCompressRatio, unsigned char *pCompressedImgBuf, char *strBuf) {
    if (strBuf) std::memset(strBuf, 0, FP_MESSAGE_SIZE);
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFingerImgBuf || !pCompressedImgBuf || !strBuf) return kFpBadArgument;
    if (nCompressRatio < 5 || nCompressRatio > 19) return kFpBadArgument;
    return kFpNotInitialised;  // the WSQ encoder is not built yet
}

int FP_Decompress(const unsigned char *pCompressedImgBuf, unsigned char *pFingerImgBuf, char *strBuf) {
    if (strBuf) std::memset(strBuf, 0, FP_MESSAGE_SIZE);
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pCompressedImgBuf || !pFingerImgBuf || !strBuf) return kFpBadArgument;
    return kFpNotInitialised;  // the WSQ decoder is not built yet
}

int FP_ImageMatch(const unsigned char *pFingerImgBuf, const unsigned char *pFeatureData,
                  float *pfSimilarity) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFingerImgBuf || !pFeatureData || !pfSimilarity) return kFpBadArgument;
    return kFpNotInitialised;  // image records are not built yet
}

}  // extern "C"
