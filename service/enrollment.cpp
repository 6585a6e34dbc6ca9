// Enrolment: three placements of one finger, checked against each other pairwise; the
// record of the best quality is stored as the finger's template, every placement's
// record beside it.
#include <array>
#include <vector>

#include "fingerio/voice_prompt.h"
#include "procedure.h"
#include "ridgematch.h"
#include "service_log.h"

namespace fpservice {

namespace {

constexpr int kPlacements = 3;
constexpr float kEnrollThreshold = 0.6f;
constexpr const char *kStageMessages[] = {
    R"({"msg": "enroll Stage Passed !","progress": 30})",
    R"({"msg": "enroll Stage Passed !","progress": 60})",
};
constexpr const char *kStoppedMessage = R"({"msg": "enroll stoped!","subcode": 3})";

enum RunningMode { kModeFinished = 1, kModeFirstPlacement = 2, kModeNextPlacement = 4, kModeFailed = 5 };

// How an enrolment ends. The result of the captures and checks selects a row of the
// table, any result it does not list the failure row; the other rows end an enrolment
// before its captures or at a stop check between them.
constexpr ProcedureOutcome kFailed{ERR_OTHER, kModeFailed, SPEAK_GETFP_FAIL, 1, "", nullptr};
constexpr ProcedureOutcome kOutcomes[] = {
    {ERR_NONE, kModeFinished, SPEAK_GETFP_FINISH, 0, "", nullptr},
    {ERR_TIMEOUT, kModeFailed, SPEAK_GETFP_TIMEOUT, 1, "", nullptr},
};
constexpr ProcedureOutcome kAlgorithmNotStarted{ERR_NOT_STARTED, 0, 0, 1, "", nullptr};
constexpr ProcedureOutcome kNoModuleHandle{ERR_NOT_STARTED, 0, 0, 4, "", nullptr};
constexpr ProcedureOutcome kStoppedAtCheck{ERR_BREAKOFF, 0, 0, 1, kStoppedMessage, nullptr};

// One run of the procedure; a result other than ERR_NONE ends it at the outcome.
class Enrollment {
public:
    Enrollment(Procedures &procedures, pJsDevHandle device, const std::string &userId, const std::string &fingerName,
               const StatusEmitter &emit)
        : p_(procedures),
          device_(device),
          userId_(userId),
          fingerName_(fingerName),
          emit_(emit),
          images_(kPlacements, std::vector<std::uint8_t>(kImageSize)) {}

    int Run() {
        if (p_.algorithm.Begin() != 1) return End(kAlgorithmNotStarted, ERR_NOT_STARTED);
        fingerCode_ = getFigPos(fingerName_);
        startMs_ = GetCurTimeMs();
        if (device_ == nullptr || device_->hHandle == nullptr) return End(kNoModuleHandle, ERR_NOT_STARTED);
        SetMode(kModeFirstPlacement, fingerCode_, SPEAK_GETFP_POS);

        int result = Placement(0);
        for (int placement = 1; result == ERR_NONE && placement < kPlacements; ++placement) {
            if (StopSeen()) return End(kStoppedAtCheck, ERR_BREAKOFF);
            emit_.progress(2, kStageMessages[placement - 1]);
            SetMode(kModeNextPlacement, fingerCode_, SPEAK_GETFP_AGAIN);
            result = p_.UnlessStopped([this] { return p_.module.WaitFingerRemoved(device_, startMs_, Budget()); });
            if (result == ERR_NONE) result = Placement(placement);
            for (int earlier = 0; result == ERR_NONE && earlier < placement; ++earlier)
                result = CheckPair(earlier, placement);
        }
        if (result == ERR_NONE) {
            if (StopSeen()) return End(kStoppedAtCheck, ERR_BREAKOFF);
            result = Store();
        }
        return End(OutcomeOf(kOutcomes, result, kFailed), result);
    }

private:
    int Budget() const { return static_cast<int>(p_.times.enrollBudget.count()); }
    bool StopSeen() const { return p_.breakOffStatus != 0; }

    int Placement(int index) {
        const int captured = p_.UnlessStopped([&] {
            return p_.module.CaptureImage(device_, startMs_, Budget(), ImageSpan(images_[index].data(), kImageSize));
        });
        if (captured != ERR_NONE) return captured;
        if (p_.algorithm.Extract(fingerCode_,
                                 std::span<const std::uint8_t, kImageSize>(images_[index].data(), kImageSize),
                                 records_[index]) != 1)
            return ERR_OTHER;
        return ERR_NONE;
    }

    int CheckPair(int a, int b) {
        float similarity = 0.0f;
        if (p_.algorithm.Match(records_[a], records_[b], similarity) != 1 || similarity < kEnrollThreshold) {
            quorin_log(quorin_log_level_debug, "placements %d and %d do not match (%.3f)", a + 1, b + 1,
                       static_cast<double>(similarity));
            return ERR_OTHER;
        }
        return ERR_NONE;
    }

    // The record of the best quality; ties go to the earlier placement.
    const FeatureRecord &Best() const {
        const FeatureRecord *best = &records_[0];
        for (const FeatureRecord &record : records_)
            if (record[FP_FEATURE_QUALITY_OFFSET] > (*best)[FP_FEATURE_QUALITY_OFFSET]) best = &record;
        return *best;
    }

    int Store() {
        const int saved = p_.store.SaveFinger(userId_, fingerName_, Best(), records_);
        if (saved == 0) return ERR_NONE;
        quorin_log(quorin_log_level_debug, "SaveFinger failed, ret=%d", saved);
        return ERR_OTHER;
    }

    // Sets the outcome's running mode, if any, and emits its signal; returns result.
    int End(const ProcedureOutcome &outcome, int result) {
        if (outcome.mode != 0)
            SetMode(outcome.mode, outcome.mode == kModeFinished ? 0 : fingerCode_, outcome.situation);
        emit_.outcome(outcome.code, outcome.message);
        return result;
    }

    void SetMode(int mode, int finger, int situation) {
        p_.module.SetRunningMode(device_, mode, finger, 0, 0, makeSpeakList(situation, fingerCode_, 0));
    }

    Procedures &p_;
    pJsDevHandle device_;
    const std::string &userId_;
    const std::string &fingerName_;
    const StatusEmitter &emit_;
    std::vector<std::vector<std::uint8_t>> images_;
    std::array<FeatureRecord, kPlacements> records_{};
    int fingerCode_ = 0;
    std::time_t startMs_ = 0;
};

}  // namespace

int Procedures::zkfp_enroll(pJsDevHandle device, const std::string &userId, const std::string &fingerName,
                            const StatusEmitter &emit) {
    return Enrollment(*this, device, userId, fingerName, emit).Run();
}

}  // namespace fpservice
