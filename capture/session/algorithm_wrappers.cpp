// The algorithm functions offered by the capture library: the FP_ functions, called
// only while a module session exists.
#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/livescan.h"
#include "fingerio/session.h"
#include "ridgematch.h"
#include "session/device_record.h"

namespace {

using fingerio::result::kAlgorithmNotStarted;
using fingerio::result::kNoSessionForAlgorithm;
using fingerio::result::kNoSessionForImageMatch;

// Opens the session as the live-scan interface does when none is open (its result
// says no more than what follows); true when a module session exists afterwards.
bool SessionReady() {
    // The handle is looked at again after LIVESCAN_Init, so the opening is judged by the session
    // it leaves. While none exists, every gated call tries to open one again.
    if (!fingerio::session::HasTransport(pDevHandle)) LIVESCAN_Init();
    return fingerio::session::HasTransport(pDevHandle);
}

}  // namespace

extern "C" {

// The version needs no session, so asking for it never opens a device.
int ZK_FP_GetVersion(unsigned char *code) { return FP_GetVersion(code); }
// When no session can be had, FP_Begin is not reached and the algorithm stays as it was.
int ZK_FP_Begin(void) { return SessionReady() ? FP_Begin() : kNoSessionForAlgorithm; }
// Ending skips the session test too: the algorithm can be shut down after the module is gone, and
// no device is opened just to stop.
int ZK_FP_End(void) { return FP_End(); }

int ZK_FP_FeatureExtract(unsigned char cScannerType, unsigned char cFingerCode, const unsigned char *pFingerImgBuf,
                         unsigned char *pFeatureData) {
    // The session comes before the arguments: with no module, even a null buffer gives
    // kNoSessionForAlgorithm. Arguments are passed on unexamined.
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_FeatureExtract(cScannerType, cFingerCode, pFingerImgBuf, pFeatureData);
}

int ZK_FP_FeatureMatch(const unsigned char *pFeatureData1, const unsigned char *pFeatureData2, float *pfSimilarity) {
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_FeatureMatch(pFeatureData1, pFeatureData2, pfSimilarity);
}

int ZK_FP_ImageMatch(const unsigned char *pFingerImgBuf, const unsigned char *pFeatureData, float *pfSimilarity) {
    // Image matching has a no-session code of its own, so callers cannot test for
    // kNoSessionForAlgorithm alone.
    if (!SessionReady()) return kNoSessionForImageMatch;
    return FP_ImageMatch(pFingerImgBuf, pFeatureData, pfSimilarity);
}

int ZK_FP_Compress(unsigned char cScannerType, unsigned char cEnrolResult, unsigned char cFingerCode,
                   const unsigned char *pFingerImgBuf, int nCompressRatio, unsigned char *pCompressedImgBuf,
                   char *strBuf) {
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_Compress(cScannerType, cEnrolResult, cFingerCode, pFingerImgBuf, nCompressRatio, pCompressedImgBuf,
                       strBuf);
}

int ZK_FP_Decompress(const unsigned char *pCompressedImgBuf, unsigned char *pFingerImgBuf, char *strBuf) {
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_Decompress(pCompressedImgBuf, pFingerImgBuf, strBuf);
}

int ZK_FP_GetQualityScore(const unsigned char *pFingerImgBuf, unsigned char *pnScore) {
    if (!SessionReady()) return kNoSessionForAlgorithm;
    const int result = FP_GetQualityScore(pFingerImgBuf, pnScore);
    // Only the not-started result is translated: the caller gets 1 and a score of 0. Other results
    // pass through, with *pnScore as FP_GetQualityScore left it.
    if (result != kAlgorithmNotStarted) return result;
    if (pnScore) *pnScore = 0;
    return 1;
}

int ZK_FP_GenFeatureFromEmpty1(unsigned char cScannerType, unsigned char cFingerCode, unsigned char *pFeatureData) {
    // The session is required here although no image is passed in.
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_GenFeatureFromEmpty1(cScannerType, cFingerCode, pFeatureData);
}

int ZK_FP_GenFeatureFromEmpty2(unsigned char cFingerCode, unsigned char *pFeatureData) {
    if (!SessionReady()) return kNoSessionForAlgorithm;
    return FP_GenFeatureFromEmpty2(cFingerCode, pFeatureData);
}

}  // extern "C"
