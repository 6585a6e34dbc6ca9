// What the enrolment and verification procedures share: their collaborators, the
// service's stop flag and the time budgets.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "finger_match.h"
#include "module_port.h"
#include "template_store.h"

namespace fpservice {

inline constexpr int nRegistTimeOut = 12;  // seconds for a whole enrolment
inline constexpr int nVerifyTimeOut = 3;   // seconds for one verification attempt

// The time budgets a procedure runs with; a setting of the service, these by default.
struct ProcedureTimes {
    std::chrono::milliseconds enrollBudget{std::chrono::seconds(nRegistTimeOut)};
    std::chrono::milliseconds verifyAttempt{std::chrono::seconds(nVerifyTimeOut)};
};

// Procedure results.
inline constexpr int ERR_NONE = 0;
inline constexpr int ERR_TIMEOUT = 11;
inline constexpr int ERR_FINGER_MOVED = 20;
inline constexpr int ERR_BREAKOFF = -13;
inline constexpr int ERR_OTHER = 99;
inline constexpr int ERR_NOT_STARTED = -1;

// How a procedure reports, by the code and message text of its status signals:
// progress while it runs, and at the end exactly one outcome, after which it no longer
// touches the module. The service is free for the next procedure before the outcome
// goes out, so that a client may start one as soon as it sees the outcome.
struct StatusEmitter {
    std::function<void(int code, const std::string &msg)> progress;
    std::function<void(int code, const std::string &msg)> outcome;
};

// What a procedure does at its end for a result: the module's running mode and prompt
// (mode 0: leave it), the outcome signal's code and message, and a log line (nullptr:
// none).
struct ProcedureOutcome {
    int result;
    int mode;
    int situation;
    int code;
    const char *message;
    const char *log;
};

// The row of the table for result, or otherwise when the table has none.
const ProcedureOutcome &OutcomeOf(std::span<const ProcedureOutcome> table, int result,
                                  const ProcedureOutcome &otherwise);

// The milliseconds clock the capture budgets count on.
std::time_t GetCurTimeMs();

// The finger code stored with a finger name: no particular finger for every name.
int getFigPos(std::string_view fingerName);

struct Procedures {
    ModulePort &module;
    AlgorithmPort &algorithm;
    const TemplateStore &store;
    ProcedureTimes times{};
    // What the service's own verification compares a capture with.
    MatchRule verifyRule = MatchRule::kTemplates;
    // The service's stop flag, seen between the steps of a procedure.
    std::atomic<int> breakOffStatus{0};

    // Asks a running procedure to stop: the flag for its next check, and the capture
    // library's flag for a wait in progress.
    void zkfp_stop_enroll();
    void zkfp_verify_stop() { zkfp_stop_enroll(); }

    // Runs a wait of the capture library (a capture, a wait for the lift) unless a stop
    // was asked for, and returns ERR_BREAKOFF then. The library clears its own stop flag
    // when a capture begins, so a stop that falls between the check and that moment
    // would be lost and the wait would run its whole budget: while the wait runs, a stop
    // seen in the service's flag is passed on to the library again.
    int UnlessStopped(const std::function<int()> &wait);

    // Both run on a worker thread with the module open and report through emit. The
    // caller clears breakOffStatus before starting the worker, so that a stop sent right
    // after the start is not lost.
    int zkfp_enroll(pJsDevHandle device, const std::string &userId, const std::string &fingerName,
                    const StatusEmitter &emit);
    int zkfp_verify(pJsDevHandle device, const std::string &userId, int tryCount, const StatusEmitter &emit);

    // When a verification against given fingers ends without a match: after tryCount
    // captures, each finger compared; or at the first finger compared, the captures
    // that found none only waiting for one.
    enum class VerifyEnd { kAfterTries, kAtFirstFinger };
    // Verifies against enrolled fingers (not empty), each compared under the rule, as
    // zkfp_verify does against the user's.
    int VerifyFingers(pJsDevHandle device, const std::vector<StoredFinger> &enrolled, MatchRule rule, int tryCount,
                      VerifyEnd end, const StatusEmitter &emit);
};

}  // namespace fpservice
