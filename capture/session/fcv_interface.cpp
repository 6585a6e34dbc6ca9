// The FCV interface: one module session, capture into the module, registration in
// the module's template library and search of it.
#include <span>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/fcv.h"
#include "fingerio/protocol.h"
#include "session/device_record.h"
#include "session/feature_records.h"

namespace {

using fingerio::result::kNotOnModule;
using fingerio::session::ExtractRecord;
using fingerio::session::kFeatureSize;

constexpr const char *kSdkVersion = "FingerModuleSDK Version 2.0 ";
// Every FCV step uses this one module buffer, which is what links the steps: ZK_GenChar fills it
// for ZK_Search, and ZK_DownChar fills it for ZK_StoreChar. Each new capture into it replaces the
// previous template.
constexpr int kBuffer = 1;
constexpr int kFingerPosition = 11;
constexpr int kUploadMode = 0;
// The library's algorithm reports success as 1 while the module commands use 0, so its results are
// compared with this constant.
constexpr int kAlgorithmOk = 1;
constexpr int kNothingFound = 9;  // the module's "no finger found in the library"

// Registration and search steps.
constexpr int kCaptureOrExtractFailed = -1, kTransferFailed = -2, kRatingOrLibraryFailed = -3, kPoorQuality = -4;

// Borrowed, not owned: the record belongs to pDevHandle and is freed by Device_Close. Read it
// through Session(), which checks that it is still current.
pJsDevHandle gSession = nullptr;

// The FCV session while it is still the library's: another interface may have closed
// the session, and a closed record must not be touched.
const JsDevHANDLE *Session() {
    // The order matters: closing sets pDevHandle to null, so the comparison fails before
    // HasTransport would read a freed record.
    return gSession && gSession == pDevHandle && fingerio::session::HasTransport(gSession) ? gSession : nullptr;
}

// Where the module commands go: the session's module, or no device at all (which the
// commands answer without traffic).
struct Target {
    void *handle;
    unsigned address;
};
Target Module() {
    const JsDevHANDLE *session = Session();
    return session ? Target{session->hHandle, session->dwAddr} : Target{nullptr, fingerio::session::kSessionAddress};
}

int StartAlgorithm() {
    const int started = ZK_FP_Begin();
    return started == kAlgorithmOk ? 0 : started;
}

// The quality of an image from the module, else from the library's algorithm: 0 with
// the score, or a failure code.
int RateQuality(const unsigned char *image, int &score) {
    const Target m = Module();
    const int rated = ZK_GetQualityScore(m.handle, m.address, image, &score);
    // Only kNotOnModule selects the library; any other module result, success or failure, is
    // final.
    if (rated != kNotOnModule) return rated;
    if (const int started = StartAlgorithm(); started != 0) return started;
    unsigned char quality = 0;
    const int result = ZK_FP_GetQualityScore(image, &quality);
    if (result != kAlgorithmOk) return result;
    score = quality;
    return 0;
}

int Upload(std::span<unsigned char> image) {
    const Target m = Module();
    int length = 0;
    return ZK_UpImage(m.handle, m.address, image.data(), &length, kUploadMode);
}

// Steps 1 to 3 of registration and search: the module captures, the image comes up
// and rates at least FCV_LEAST_QUALITY, with one more upload when it does not at first.
int CaptureGoodImage(std::span<unsigned char> image) {
    const Target m = Module();
    if (ZK_GetImage(m.handle, m.address) != 0) return kCaptureOrExtractFailed;
    // At most two passes. The second uploads again without a new ZK_GetImage, so the finger is not
    // captured twice. Only a low score leads to the second pass; a failed upload or rating returns
    // at once.
    for (int upload = 0; upload < 2; ++upload) {
        if (Upload(image) != 0) return kTransferFailed;
        int score = 0;
        if (RateQuality(image.data(), score) != 0) return kRatingOrLibraryFailed;
        if (score >= FCV_LEAST_QUALITY) return 0;
    }
    return kPoorQuality;
}

}  // namespace

extern "C" {

// Device_Init also returns 0 when a session is already open, so this may join a session that
// another interface opened, and FCV_CloseDevice then closes it for both. On failure gSession keeps
// its former value.
int FCV_OpenDeviceEx(void) {
    pJsDevHandle opened = nullptr;
    const int result = ZK_OpenDevice(&opened);
    if (result == 0) gSession = opened;
    return result;
}

int FCV_CloseDevice(void) {
    // Must be fetched before gSession is cleared, since Session() reads it. The pointer is cleared
    // even when the session turns out to be gone, and a second close returns -1.
    const JsDevHANDLE *session = Session();
    gSession = nullptr;
    if (!session) return -1;
    return ZK_CloseDevice(pDevHandle);
}

const char *FCV_GetSDKVersion(void) { return kSdkVersion; }

// The text belongs to the session record: the pointer dies with the session, so a caller that
// needs it longer must copy it. Null without a session.
const char *FCV_getDeviceDetailsInfo(void) {
    const JsDevHANDLE *session = Session();
    return session ? session->sMsg_CH : nullptr;
}

int FCV_GetQualityScore(const unsigned char *fingerImgBuf) {
    int score = 0;
    const int result = RateQuality(fingerImgBuf, score);
    return result == 0 ? score : result;
}

int FCV_CollectionFpToBuffer(void) {
    const Target m = Module();
    if (const int captured = ZK_GetImage(m.handle, m.address); captured != 0) return captured;
    return ZK_GenChar(m.handle, m.address, kBuffer, kFingerPosition);
}

int FCV_CollectionFpImage(unsigned char *imageData, int *imageLen) {
    const Target m = Module();
    if (const int captured = ZK_GetImage(m.handle, m.address); captured != 0) return captured;
    return ZK_UpImage(m.handle, m.address, imageData, imageLen, kUploadMode);
}

int FCV_FingerAndIdCardMatch(int *score) {
    if (!score) return -1;
    const Target m = Module();
    // The result is the larger of the first two scores, and the third is ignored: 40, 65 and 90
    // give 65. On failure the caller's score stays unwritten.
    int first = 0, second = 0, third = 0;
    const int result = ZK_Match(m.handle, m.address, &first, &second, &third);
    if (result != 0) return result;
    *score = first > second ? first : second;
    return 0;
}

int FCV_ExtractFeature(const unsigned char *pImgDataBuf, unsigned char *pFeatureData) {
    const Target m = Module();
    const int extracted = ZK_FeatureExtract(m.handle, m.address, pImgDataBuf, pFeatureData);
    if (extracted != kNotOnModule) return extracted;
    if (const int started = StartAlgorithm(); started != 0) return started;
    const int result = ExtractRecord(pImgDataBuf, pFeatureData);
    return result == kAlgorithmOk ? 0 : result;
}

int FCV_FingerMatch1vN(const unsigned char *pFeatureProbe, const unsigned char *pFingerFeats, int FeatNum,
                       int *pFeatureID, int *pScore) {
    const Target m = Module();
    const int searched =
        ZK_FeatureMatch1vN(m.handle, m.address, pFeatureProbe, pFingerFeats, FeatNum, pFeatureID, pScore);
    if (searched != kNotOnModule) return searched;
    // Checked only after the module declined, so these conditions guard the library search alone.
    if (!pFeatureProbe || !pFingerFeats || FeatNum < 1 || !pFeatureID || !pScore) return -1;
    if (const int started = StartAlgorithm(); started != 0) return started;
    // With -1 the first record is taken whatever its similarity; later ones must be strictly
    // better, so the lowest index wins a tie. Similarities 0.5, 0.75 and 0.75 give index 1 and
    // score 75.
    int best = -1;
    float bestSimilarity = 0;
    for (int i = 0; i < FeatNum; ++i) {
        float similarity = 0;
        // The records lie back to back, 512 bytes each, so record 3 starts at byte 1536. The index
        // is widened first to keep the offset out of int arithmetic.
        const int result =
            ZK_FP_FeatureMatch(pFeatureProbe, pFingerFeats + kFeatureSize * static_cast<std::size_t>(i), &similarity);
        if (result != kAlgorithmOk) return result;
        if (best < 0 || similarity > bestSimilarity) best = i, bestSimilarity = similarity;
    }
    // Exactly 0.6 is no match either. The outputs are written only after this test.
    if (!fingerio::session::IsMatch(bestSimilarity)) return kNothingFound;
    *pFeatureID = best;
    *pScore = static_cast<int>(bestSimilarity * 100);
    return 0;
}

// The template is extracted on the host by FCV_ExtractFeature, sent down to the module buffer and
// stored under userID as the page number. Nothing is stored unless the image passed the quality
// check.
int FCV_moduleRegist(int userID) {
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE), feature(kFeatureSize);
    if (const int captured = CaptureGoodImage(image); captured != 0) return captured;
    if (FCV_ExtractFeature(image.data(), feature.data()) != 0) return kCaptureOrExtractFailed;
    const Target m = Module();
    if (ZK_DownChar(m.handle, m.address, kBuffer, feature.data(), static_cast<int>(feature.size())) != 0)
        return kTransferFailed;
    if (ZK_StoreChar(m.handle, m.address, kBuffer, userID) != 0) return kRatingOrLibraryFailed;
    return 0;
}

int FCV_search(int *pFeatureID, int *pScore) {
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    if (const int captured = CaptureGoodImage(image); captured != 0) return captured;
    const Target m = Module();
    // The uploaded image served only the quality check; the template to search for is made by the
    // module itself. Here kTransferFailed therefore stands for a failed ZK_GenChar.
    if (ZK_GenChar(m.handle, m.address, kBuffer, kFingerPosition) != 0) return kTransferFailed;
    int page = 0, score = 0;
    // Every nonzero result becomes -3, including the module's 9 for no finger found.
    if (ZK_Search(m.handle, m.address, kBuffer, &page, &score) != 0) return kRatingOrLibraryFailed;
    if (pFeatureID) *pFeatureID = page;
    if (pScore) *pScore = score;
    return 0;
}

}  // extern "C"
