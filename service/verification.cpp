// Verification: up to tryCount captures, each compared with the user's enrolled fingers
// under a rule until one matches.
#include <vector>

#include "finger_match.h"
#include "fingerio/voice_prompt.h"
#include "procedure.h"
#include "service_log.h"

namespace fpservice {

namespace {

// Looks up a user's fingers and runs the capture dialogue with the module, ending in one outcome
// for the caller. zkfp_verify loads the enrolled set and passes it with the configured rule to
// VerifyFingers, which captures, extracts and compares until something ends the loop. The last
// result then picks a row of kOutcomes, which decides the module's final signal, the code and
// message emitted and the log text.
constexpr int kAnyFinger = 99;
constexpr const char *kNoTemplatesMessage = R"({"msg": "template is NULL!","subcode": 1})";
constexpr const char *kTooShortMessage = R"({"msg": "接触时间过短!","subcode": 1})";

// No mode is 0, because a row with mode 0 sends the module no final signal.
enum RunningMode { kModeMatched = 1, kModeWaiting = 3, kModeFailed = 5 };

// The outcome of any result that is not listed: no finger matched.
constexpr ProcedureOutcome kNoMatch{1, kModeFailed, SPEAK_MATCH_FAIL, 1, "", "else !"};
constexpr ProcedureOutcome kOutcomes[] = {
    {ERR_NONE, kModeMatched, SPEAK_MATCH_SUCCESE, 0, "", "ret == ERR_NONE !"},
    {ERR_TIMEOUT, kModeFailed, SPEAK_GETFP_TIMEOUT, 1, "", "ret == ERR_TIMEOUT !"},
    {ERR_FINGER_MOVED, kModeFailed, SPEAK_MATCH_FAIL, 3, kTooShortMessage, "time too short!"},
    {ERR_OTHER, 0, 0, 4, "", "ret == ERR_OTHER !"},
    {ERR_BREAKOFF, 0, 0, 1, "", "ret == ERR_BREAKOFF !"},
};

}  // namespace

int Procedures::zkfp_verify(pJsDevHandle device, const std::string &userId, int tryCount, const StatusEmitter &emit) {
    const std::optional<std::vector<StoredFinger>> enrolled = store.GetFingers(userId);
    if (!enrolled || enrolled->empty()) {
        emit.outcome(2, kNoTemplatesMessage);
        quorin_log(quorin_log_level_debug, "[%s:%d] templates is NULL !", __func__, __LINE__);
        return ERR_NOT_STARTED;
    }
    return VerifyFingers(device, *enrolled, verifyRule, tryCount, VerifyEnd::kAfterTries, emit);
}

int Procedures::VerifyFingers(pJsDevHandle device, const std::vector<StoredFinger> &enrolled, MatchRule rule,
                              int tryCount, VerifyEnd end, const StatusEmitter &emit) {
    FeatureRecord probe{};
    std::vector<std::uint8_t> image(kImageSize);

    // Stands when tryCount is 0 or less: no capture is made and the outcome is a plain no-match.
    int result = kNoMatch.result;
    if (algorithm.Begin() != 1) {
        result = ERR_OTHER;
    } else {
        module.SetRunningMode(device, kModeWaiting, 0, 0, 0, makeSpeakList(SPEAK_GETFP_TWOPOS, 0, 0));
        for (int attempt = tryCount; attempt >= 1; --attempt) {
            result = UnlessStopped([&] {
                return module.CaptureImage(device, GetCurTimeMs(), static_cast<int>(times.verifyAttempt.count()),
                                           ImageSpan(image.data(), kImageSize));
            });
            // Tested before the capture's own result, so a stop wins even over a good picture and
            // no further attempt begins.
            if (breakOffStatus != 0) {
                result = ERR_BREAKOFF;
                break;
            }
            // A failed capture uses up an attempt, and its result stays if it was the last: with
            // tryCount 2, a no-match followed by a timeout is reported as a timeout.
            if (result != ERR_NONE) {
                quorin_log(quorin_log_level_debug, "[%s:%d] retry collect !", __func__, __LINE__);
                continue;
            }
            if (algorithm.Extract(kAnyFinger, std::span<const std::uint8_t, kImageSize>(image.data(), kImageSize),
                                  probe) != 1) {
                result = ERR_OTHER;
                break;
            }
            result = MatchingFinger(algorithm, enrolled, probe, rule) != nullptr ? ERR_NONE : kNoMatch.result;
            // kAtFirstFinger ends after the first finger compared, matched or not; failed captures
            // before it are still retried.
            if (result == ERR_NONE || end == VerifyEnd::kAtFirstFinger) break;
        }
    }

    const ProcedureOutcome &outcome = OutcomeOf(kOutcomes, result, kNoMatch);
    if (outcome.mode != 0) module.SetRunningMode(device, outcome.mode, 0, 0, 0, makeSpeakList(outcome.situation, 0, 0));
    emit.outcome(outcome.code, outcome.message);
    quorin_log(quorin_log_level_debug, "[%s:%d] %s", __func__, __LINE__, outcome.log);
    quorin_log(quorin_log_level_debug, "verify return !");
    return result;
}

}  // namespace fpservice
