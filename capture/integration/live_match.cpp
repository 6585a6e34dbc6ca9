// Live match: a finger on the sensor against the one or two feature records of a
// template text (an identity card's fingerprint data, for example).
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/integration.h"
#include "fingerio/voice_prompt.h"
#include "integration/features.h"
#include "integration/library_state.h"
#include "integration/messages.h"
#include "integration/prompt.h"
#include "integration/texts.h"
#include "session/budget.h"

namespace fingerio::integration {
namespace {

using result::kBadArgument;
using result::kFingerPresent;
using result::kNoFeature;
using session::Budget;

constexpr std::size_t kTemplateRoom = 2 * FP_FEATURE_SIZE;
constexpr int kLyingFingerQuality = 76;  // a finger already lying is matched from this quality
constexpr int kCapturesToSettle = 3;     // module captures before the image is taken
constexpr int kCurrentImageMode = 0;     // the image upload of the module's image buffer

// The template text's records: one or two, with their finger codes.
struct Template {
    std::string bytes;
    std::array<int, 2> fingers{0, 0};
    bool hasSecond() const { return bytes.size() >= kTemplateRoom; }
    const std::uint8_t *record(std::size_t i) const {
        return reinterpret_cast<const std::uint8_t *>(bytes.data()) + i * FP_FEATURE_SIZE;
    }
};

std::optional<Template> ReadTemplate(const char *text) {
    Template templet{DecodeBase64Prefix(text, kTemplateRoom)};
    if (CheckTempFormat(reinterpret_cast<const unsigned char *>(templet.bytes.data()),
                        static_cast<int>(templet.bytes.size()), templet.fingers.data()) != 0)
        return std::nullopt;
    return templet;
}

// A finger that already lies on the sensor with a clear image is taken as it is.
bool TakeLyingFinger(FeatureRecord &live) {
    LibraryState &state = State();
    const JsDevHANDLE &device = Device();
    if (ZK_DetectFP(device.hHandle, device.dwAddr) != kFingerPresent) return false;
    if (ZK_GetRawImage(device.hHandle, device.dwAddr, state.images[0].data(), &state.imageLength) != 0) return false;
    return Extract(state.images[0], kAnyFinger, live) && Quality(live) >= kLyingFingerQuality;
}

// Lets the module capture until it has taken three images, then brings its image over.
int CaptureInModule(const Budget &budget, FeatureRecord &live) {
    LibraryState &state = State();
    const JsDevHANDLE &device = Device();
    ClearBreakOff();
    for (int taken = 0; taken < kCapturesToSettle;) {
        if (BreakOffRequested()) return FINGERIO_CAPTURE_BROKEN_OFF;
        if (budget.Spent()) return FINGERIO_CAPTURE_TIMEOUT;
        if (ZK_GetImage(device.hHandle, device.dwAddr) == 0)
            ++taken;
        else
            budget.PauseBeforeNextPoll();
    }
    const int uploaded =
        ZK_UpImage(device.hHandle, device.dwAddr, state.images[0].data(), &state.imageLength, kCurrentImageMode);
    if (uploaded != 0) return uploaded;
    return Extract(state.images[0], kAnyFinger, live) ? 0 : kNoFeature;
}

struct MatchResult {
    int score = 0;   // 0..100
    int finger = 0;  // the finger code of the record that scored it
};

std::optional<MatchResult> Match(const Template &templet, const FeatureRecord &live) {
    std::array<int, 2> permille{0, 0};
    for (std::size_t i = 0; i < (templet.hasSecond() ? 2u : 1u); ++i) {
        const auto similarity = Similarity(templet.record(i), live.data());
        if (!similarity) return std::nullopt;
        permille[i] = Permille(*similarity);
    }
    return MatchResult{std::max(permille[0], permille[1]) / 10,
                       permille[0] < permille[1] ? templet.fingers[1] : templet.fingers[0]};
}

int Fail(char *lpErrMsg, int code) {
    const int situation = code == FINGERIO_CAPTURE_TIMEOUT         ? SPEAK_GETFP_TIMEOUT
                          : code == FINGERIO_CAPTURE_FINGER_LIFTED ? SPEAK_GETFP_FAIL
                                                                   : SPEAK_MATCH_FAIL;
    Prompt(Light::kFailure, situation);
    return Report(lpErrMsg, code);
}

int LiveMatch(const char *lpFinger, int nTimeOut, int *lpMatchResult, int *finPos, char *lpErrMsg) {
    const Budget budget(GetCurTimeMs(), CaptureBudgetMs(nTimeOut));
    std::lock_guard lock(State().hmutex);
    if (const int connected = CheckDeviceConnect(); connected != 0) return Report(lpErrMsg, connected);
    const auto templet = ReadTemplate(lpFinger);
    if (!templet) return Fail(lpErrMsg, kBadArgument);
    StartAlgorithm();
    Prompt(Light::kAskTemplateFinger, SPEAK_GETFP_TWOPOS, templet->fingers[0], templet->fingers[1]);
    FeatureRecord live{};
    if (!TakeLyingFinger(live))
        if (const int captured = CaptureInModule(budget, live); captured != 0) return Fail(lpErrMsg, captured);
    const auto match = Match(*templet, live);
    if (!match) return Fail(lpErrMsg, kNoFeature);
    if (lpMatchResult) *lpMatchResult = match->score;
    if (finPos) *finPos = match->finger;
    if (match->score > kMatchScoreAbove)
        Prompt(Light::kSuccess, SPEAK_MATCH_SUCCESE);
    else
        Prompt(Light::kFailure, SPEAK_MATCH_FAIL);
    return Report(lpErrMsg, 0);
}

}  // namespace
}  // namespace fingerio::integration

extern "C" {

int GetFingerprintAndMatchWithPos(const char *lpFinger, const char *, int, int nTimeOut, int *lpMatchResult,
                                  int *finPos, char *lpErrMsg) {
    return fingerio::integration::LiveMatch(lpFinger, nTimeOut, lpMatchResult, finPos, lpErrMsg);
}

int GetFingerprintAndMatch(const char *lpFinger, const char *, int, int nTimeOut, int *lpMatchResult, char *lpErrMsg) {
    return fingerio::integration::LiveMatch(lpFinger, nTimeOut, lpMatchResult, nullptr, lpErrMsg);
}

}  // extern "C"
