// Template and feature acquisition: one call asks for a finger with light and voice
// prompts, captures it and hands back its feature record (and image) as Base64 texts,
// encrypted in the module when asked.
#include <array>
#include <span>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/integration.h"
#include "fingerio/session.h"
#include "fingerio/voice_prompt.h"
#include "integration/features.h"
#include "integration/keys.h"
#include "integration/library_state.h"
#include "integration/messages.h"
#include "integration/prompt.h"
#include "integration/texts.h"

namespace fingerio::integration {
namespace {

using result::kCompressionFailed;
using result::kFingerPresent;
using result::kNoFeature;

// How a finger that already lies on the sensor is taken before a placement is asked for.
enum class FastPath {
    kRawImage,              // the sensor's image, without waiting; taken from quality 51
    kRawImageWhenDetected,  // the same, only while the module reports a finger
    kModuleCopy,            // the module captures and sends its compressed copy; no quality test
};
enum class Placements { kOne, kBestOfThree };
enum class ImageText { kNone, kCompressedRecord, kRawImage };

struct Acquisition {
    FastPath fastPath;
    Placements placements;
    ImageText imageText;
    bool breakOffEndsPlacement;  // a break-off arriving just after a single placement ends the call
};

constexpr Acquisition kTemplate{FastPath::kRawImage, Placements::kBestOfThree, ImageText::kCompressedRecord, false};
constexpr Acquisition kTemplateNoWsq{FastPath::kRawImage, Placements::kOne, ImageText::kRawImage, false};
constexpr Acquisition kTemplateJpeg{FastPath::kModuleCopy, Placements::kBestOfThree, ImageText::kRawImage, false};
constexpr Acquisition kFeature{FastPath::kRawImageWhenDetected, Placements::kOne, ImageText::kNone, true};

constexpr int kFastQuality = 51;
constexpr int kModuleCopyMode = 7;  // the image upload of the module's compressed copy

// One acquisition call.
struct Call {
    int encrypt;
    int workKeyId;
    int finger;
    long long startMs;
    int budgetMs;
    char *lpFinger;
    char *lpFpImage;
    char *lpErrMsg;
};

// The record handed out and the image it was extracted from.
struct Chosen {
    FeatureRecord record{};
    const ImageBuffer *image = nullptr;
};

// A result, and whether the failure exit speaks.
struct Outcome {
    int code = 0;
    bool prompt = true;
};

bool TakeLyingFinger(const Acquisition &kind, const Call &call, Chosen &chosen) {
    LibraryState &state = State();
    const JsDevHANDLE &device = Device();
    ImageBuffer &image = state.images[0];
    switch (kind.fastPath) {
    case FastPath::kRawImageWhenDetected:
        if (ZK_DetectFP(device.hHandle, device.dwAddr) != kFingerPresent) return false;
        [[fallthrough]];
    case FastPath::kRawImage:
        // A failed read leaves the buffer stale: it must not be judged as a new image.
        if (ZK_GetRawImage(device.hHandle, device.dwAddr, image.data(), &state.imageLength) != 0) return false;
        if (!Extract(image, call.finger, chosen.record) || Quality(chosen.record) < kFastQuality) return false;
        break;
    case FastPath::kModuleCopy:
        // Taken only when every step succeeded, for the same reason.
        if (ZK_GetImage(device.hHandle, device.dwAddr) != 0 ||
            ZK_Image2Jpeg(device.hHandle, device.dwAddr, &state.imageLength) != 0 ||
            ZK_UpImage(device.hHandle, device.dwAddr, image.data(), &state.imageLength, kModuleCopyMode) != 0 ||
            !Extract(image, call.finger, chosen.record))
            return false;
        break;
    }
    chosen.image = &image;
    return true;
}

int Place(const Call &call, ImageBuffer &image, FeatureRecord &record) {
    const int captured = GetImageOneTime(State().device, call.startMs, call.budgetMs, image.data());
    if (captured != 0) return captured;
    return Extract(image, call.finger, record) ? 0 : kNoFeature;
}

int PlaceAgain(const Call &call, ImageBuffer &image, FeatureRecord &record) {
    Prompt(Light::kAskAgain, SPEAK_GETFP_AGAIN, call.finger);
    if (const int removed = CheckFingerRemove(State().device, call.startMs, call.budgetMs); removed != 0)
        return removed;
    return Place(call, image, record);
}

bool SameFinger(const FeatureRecord &query, const FeatureRecord &templet) {
    const auto similarity = Similarity(query.data(), templet.data());
    return similarity && *similarity >= kSameFinger;
}

Outcome OnePlacement(const Acquisition &kind, const Call &call, Chosen &chosen) {
    ImageBuffer &image = State().images[0];
    if (const int placed = Place(call, image, chosen.record); placed != 0) return {placed};
    if (kind.breakOffEndsPlacement && BreakOffRequested()) return {FINGERIO_CAPTURE_BROKEN_OFF};
    chosen.image = &image;
    return {};
}

// Three placements that match each other pairwise; the record of the best quality (the
// earliest among equals) with its own image.
Outcome BestOfThree(const Call &call, Chosen &chosen) {
    auto &images = State().images;
    std::array<FeatureRecord, 3> records{};
    if (const int placed = Place(call, images[0], records[0]); placed != 0) return {placed};
    if (const int placed = PlaceAgain(call, images[1], records[1]); placed != 0) return {placed};
    if (!SameFinger(records[0], records[1])) return {kNoFeature};
    if (const int placed = PlaceAgain(call, images[2], records[2]); placed != 0) return {placed};
    if (!SameFinger(records[0], records[2]) || !SameFinger(records[1], records[2])) return {kNoFeature};
    std::size_t best = 0;
    for (std::size_t i = 1; i < records.size(); ++i)
        if (Quality(records[i]) > Quality(records[best])) best = i;
    if (BreakOffRequested()) return {FINGERIO_CAPTURE_BROKEN_OFF, false};
    chosen = {records[best], &images[best]};
    return {};
}

int EncryptInModule(const Call &call, std::span<std::uint8_t> bytes) {
    int length = 0;
    return CalculateDataLong(kEncryptMode, call.workKeyId, bytes.data(), bytes.data(), static_cast<int>(bytes.size()),
                             &length, call.lpErrMsg);
}

// The feature text first: a compression failure leaves it in place.
int WriteOutput(const Acquisition &kind, const Call &call, Chosen &chosen) {
    const bool encrypt = call.encrypt == kEncrypt;
    if (encrypt)
        if (const int encrypted = EncryptInModule(call, chosen.record); encrypted != 0) return encrypted;
    WriteBase64(chosen.record, call.lpFinger);
    switch (kind.imageText) {
    case ImageText::kNone:
        return 0;
    case ImageText::kRawImage:
        WriteBase64(*chosen.image, call.lpFpImage);
        return 0;
    case ImageText::kCompressedRecord:
        break;
    }
    auto &buffer = State().wsqRecord;
    unsigned int used = 0;
    if (ZK_WSQFileEncrypt(chosen.image->data(), FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT, call.finger, buffer.data(),
                          &used) != 0)
        return kCompressionFailed;
    const std::span<std::uint8_t> record(buffer.data(), FP_COMPRESSED_IMAGE_SIZE);
    if (encrypt)
        if (const int encrypted = EncryptInModule(call, record); encrypted != 0) return encrypted;
    WriteBase64(record, call.lpFpImage);
    return 0;
}

int Fail(const Call &call, Outcome outcome) {
    if (outcome.prompt)
        Prompt(Light::kFailure, outcome.code == FINGERIO_CAPTURE_TIMEOUT ? SPEAK_GETFP_TIMEOUT : SPEAK_GETFP_FAIL);
    return Report(call.lpErrMsg, outcome.code);
}

int Acquire(const Acquisition &kind, int iEncrypt, int iWorkKeyId, const char *lpFinPos, int nTimeOut, char *lpFinger,
            char *lpFpImage, char *lpErrMsg) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    StartAlgorithm();
    const Call call{.encrypt = iEncrypt,
                    .workKeyId = iWorkKeyId,
                    .finger = DecimalValue(lpFinPos),
                    .startMs = GetCurTimeMs(),
                    .budgetMs = CaptureBudgetMs(nTimeOut),
                    .lpFinger = lpFinger,
                    .lpFpImage = lpFpImage,
                    .lpErrMsg = lpErrMsg};
    ClearBreakOff();
    Prompt(Light::kAskFinger, SPEAK_GETFP_POS, call.finger);
    Chosen chosen;
    Outcome outcome;
    if (!TakeLyingFinger(kind, call, chosen))
        outcome =
            kind.placements == Placements::kBestOfThree ? BestOfThree(call, chosen) : OnePlacement(kind, call, chosen);
    if (outcome.code == 0) outcome.code = WriteOutput(kind, call, chosen);
    if (outcome.code != 0) return Fail(call, outcome);
    Prompt(Light::kSuccess, SPEAK_GETFP_FINISH);
    return Report(lpErrMsg, 0);
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

int GetFingerprintTemplate(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *, int, int nTimeOut,
                           char *lpFinger, char *lpFpImage, char *lpErrMsg) {
    return Acquire(kTemplate, iEncrypt, iWorkKeyId, lpFinPos, nTimeOut, lpFinger, lpFpImage, lpErrMsg);
}

int GetFingerprintTemplateNoWsq(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *, int, int nTimeOut,
                                char *lpFinger, char *lpFpImage, char *lpErrMsg) {
    return Acquire(kTemplateNoWsq, iEncrypt, iWorkKeyId, lpFinPos, nTimeOut, lpFinger, lpFpImage, lpErrMsg);
}

int GetFingerprintTemplateJpeg(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *, int, int nTimeOut,
                               char *lpFinger, char *lpFpImage, char *lpErrMsg) {
    return Acquire(kTemplateJpeg, iEncrypt, iWorkKeyId, lpFinPos, nTimeOut, lpFinger, lpFpImage, lpErrMsg);
}

int GetFingerprintFeature(int iEncrypt, int iWorkKeyId, const char *lpFinPos, const char *, int, int nTimeOut,
                          char *lpFinger, char *lpErrMsg) {
    return Acquire(kFeature, iEncrypt, iWorkKeyId, lpFinPos, nTimeOut, lpFinger, nullptr, lpErrMsg);
}

}  // extern "C"
