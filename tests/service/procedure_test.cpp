/*
 * Runs the enrolment and verification procedures on a scripted module, a fake algorithm and a real
 * SQLite store in a temporary folder. A test queues the captures the module will answer with,
 * calls a procedure through Run, and then compares the emitted signals, the running modes with
 * their prompts, the result and the stored records. Progress and outcome signals share one list,
 * so their order is checked too. Parameterized tables cover the plain outcomes; single tests cover
 * ties, thresholds, failing dependencies and stops. The stop tests that wait inside a capture run
 * the procedure on a second thread.
 */
#include "procedure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "fingerio/voice_prompt.h"
#include "scripted_module.h"
#include "sqlite_store.h"
#include "temp_dir.h"

namespace {

using fakes::Capture;
using fakes::RecordOf;
using testing::ElementsAreArray;
using testing::Optional;

constexpr const char *kStage30 = R"({"msg": "enroll Stage Passed !","progress": 30})";
constexpr const char *kStage60 = R"({"msg": "enroll Stage Passed !","progress": 60})";
constexpr const char *kStopped = R"({"msg": "enroll stoped!","subcode": 3})";
constexpr const char *kNoTemplates = R"({"msg": "template is NULL!","subcode": 1})";
constexpr const char *kTooShort =
    "{\"msg\": \"\xe6\x8e\xa5\xe8\xa7\xa6\xe6\x97\xb6\xe9\x97\xb4\xe8\xbf\x87\xe7\x9f\xad!\",\"subcode\": 1}";

struct Signal {
    int code;
    std::string msg;
    // ElementsAreArray compares signals with this operator.
    bool operator==(const Signal &) const = default;
};
// GoogleTest finds this by argument lookup and uses it to show a signal readably when a comparison
// fails.
void PrintTo(const Signal &signal, std::ostream *out) { *out << signal.code << " " << signal.msg; }

// The running mode and prompt the module was given.
struct Mode {
    int mode;
    int situation;
    int finger = 99;
};

struct ProcedureFixture : testing::Test {
    // The folder comes before the store, so the database is closed before the folder object is
    // destroyed.
    testsupport::TempDir dir;
    fpservice::DBHelper store{dir / "templates.db"};
    fakes::ScriptedModule module;
    fakes::FakeAlgorithm algorithm;
    fpservice::Procedures procedures{module, algorithm, store};
    std::vector<Signal> signals;
    int outcomes = 0;
    bool lastWasOutcome = false;
    // The first callback takes progress, the second the outcome. Both append to signals, and only
    // the second raises the count, so a procedure that reports its end through the wrong callback
    // fails in Run even if code and message are right.
    fpservice::StatusEmitter emit{[this](int code, const std::string &msg) {
                                      signals.push_back({code, msg});
                                      lastWasOutcome = false;
                                  },
                                  [this](int code, const std::string &msg) {
                                      signals.push_back({code, msg});
                                      ++outcomes;
                                      lastWasOutcome = true;
                                  }};

    // Runs a procedure; the service frees itself at the outcome, so every procedure must
    // end with exactly one, as its last signal.
    template <typename Procedure>
    int Run(Procedure procedure) {
        // Compares with the count before the call, because several tests run more than one
        // procedure on the same fixture.
        const int before = outcomes;
        const int result = procedure();
        EXPECT_EQ(outcomes, before + 1) << "outcome signals of one procedure";
        EXPECT_TRUE(lastWasOutcome) << "the outcome is the procedure's last signal";
        return result;
    }
    int Enroll(const std::string &user = "alice", const std::string &finger = "thumb") {
        return Run([&] { return procedures.zkfp_enroll(&module.handle, user, finger, emit); });
    }
    int Verify(int tryCount, const std::string &user = "alice") {
        return Run([&] { return procedures.zkfp_verify(&module.handle, user, tryCount, emit); });
    }

    void ExpectModes(const std::vector<Mode> &expected) {
        // Stops the helper before the loop could index past the shorter list. It returns only from
        // this function, so the calling test goes on.
        ASSERT_EQ(module.modes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(module.modes[i].mode, expected[i].mode) << "running mode call " << i;
            // The expected prompt comes from makeSpeakList itself, so this checks which prompt was
            // chosen, not what it contains.
            EXPECT_EQ(module.modes[i].prompt, makeSpeakList(expected[i].situation, expected[i].finger, 0))
                << "prompt of running mode call " << i;
        }
    }
};

struct EnrollCase {
    const char *name;
    std::deque<Capture> captures;
    std::deque<int> removals;
    std::vector<Signal> signals;
    std::vector<Mode> modes;
    int result;
};

class EnrollOutcomes : public ProcedureFixture, public testing::WithParamInterface<EnrollCase> {};

// A result of 0 must leave exactly the finger "thumb" in the store. Any other result must leave
// the user unknown, so a failed enrolment may not store the placements that had already passed.
TEST_P(EnrollOutcomes, SignalsPromptsAndStore) {
    const EnrollCase &c = GetParam();
    module.captures = c.captures;
    module.removals = c.removals;

    EXPECT_EQ(Enroll(), c.result);
    EXPECT_THAT(signals, ElementsAreArray(c.signals));
    ExpectModes(c.modes);
    if (c.result == 0)
        EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAreArray({"thumb"})));
    else
        EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
}

const Mode kAskFirst{2, SPEAK_GETFP_POS};
const Mode kAskAgain{4, SPEAK_GETFP_AGAIN};
const Mode kFinished{1, SPEAK_GETFP_FINISH};
const Mode kFailed{5, SPEAK_GETFP_FAIL};
const Mode kTimedOut{5, SPEAK_GETFP_TIMEOUT};

// A first value other than 0 in a capture is the code the module returns, and it comes back as the
// procedure's result: {20} gives 20, and an empty script gives 11. Prints that do not match or
// cannot be used give 99. In SecondPlacementOfAnotherFinger the first print passes and signals
// progress 30, then finger 2 scores only 0.1 against it, so the outcome is 1 with the failure
// prompt. Time running out has its own prompt, also when the finger is not lifted in time.
INSTANTIATE_TEST_SUITE_P(
    Enrollment, EnrollOutcomes,
    testing::Values(
        EnrollCase{"ThreeGoodPlacements",
                   {{}, {}, {}},
                   {},
                   {{2, kStage30}, {2, kStage60}, {0, ""}},
                   {kAskFirst, kAskAgain, kAskAgain, kFinished},
                   0},
        EnrollCase{"SecondPlacementOfAnotherFinger",
                   {{}, {0, 2}},
                   {},
                   {{2, kStage30}, {1, ""}},
                   {kAskFirst, kAskAgain, kFailed},
                   99},
        EnrollCase{"ThirdPlacementOfAnotherFinger",
                   {{}, {}, {0, 2}},
                   {},
                   {{2, kStage30}, {2, kStage60}, {1, ""}},
                   {kAskFirst, kAskAgain, kAskAgain, kFailed},
                   99},
        EnrollCase{"NoFinger", {}, {}, {{1, ""}}, {kAskFirst, kTimedOut}, 11},
        EnrollCase{"FingerLiftedDuringCapture", {{20}}, {}, {{1, ""}}, {kAskFirst, kFailed}, 20},
        EnrollCase{"NoUsablePrint", {{0, 0}}, {}, {{1, ""}}, {kAskFirst, kFailed}, 99},
        EnrollCase{"FingerNeverLifted", {{}}, {11}, {{2, kStage30}, {1, ""}}, {kAskFirst, kAskAgain, kTimedOut}, 11}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProcedureFixture, EnrolmentStoresTheRecordOfTheBestQualityEarliestOnATie) {
    algorithm.similarity = [](int, int) { return 0.6f; };  // 0.6 itself passes
    // Qualities 60, 60 and 55: the first two tie for the best, and the earlier one, finger 1, is
    // stored.
    module.captures = {{0, 1, 60}, {0, 2, 60}, {0, 3, 55}};
    ASSERT_EQ(Enroll(), 0);
    // RecordOf puts 99 in byte 5, where the fake's Extract writes the finger code, so equality
    // also shows that enrolment extracts with code 99.
    EXPECT_THAT(store.GetFingerTemplates("alice"), Optional(ElementsAreArray({RecordOf(1, 60)})));

    // Qualities 50, 70 and 70: finger 2 is the earliest of the best. The list must still hold one
    // record, since user and finger name are the same as before.
    module.captures = {{0, 1, 50}, {0, 2, 70}, {0, 3, 70}};
    ASSERT_EQ(Enroll(), 0);  // replaces the finger
    EXPECT_THAT(store.GetFingerTemplates("alice"), Optional(ElementsAreArray({RecordOf(2, 70)})));
}

TEST_F(ProcedureFixture, EnrolmentWhoseStoreFailsReportsFailure) {
    // SQLite does not create missing folders, so this store cannot open its file. The failure
    // shows only at the end: both progress signals come first, then the outcome 1.
    fpservice::DBHelper broken{dir / "missing" / "templates.db"};
    fpservice::Procedures failing{module, algorithm, broken};
    module.captures = {{}, {}, {}};

    EXPECT_EQ(Run([&] { return failing.zkfp_enroll(&module.handle, "alice", "thumb", emit); }), 99);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{2, kStage30}, {2, kStage60}, {1, ""}}));
    ExpectModes({kAskFirst, kAskAgain, kAskAgain, kFailed});
}

TEST_F(ProcedureFixture, EnrolmentWithoutAlgorithmOrModuleHandle) {
    // The two calls fail for different reasons and report different codes, 1 without the algorithm
    // and 4 without a module handle, though both return -1. Neither may reach the module, so no
    // running mode is set.
    algorithm.beginResult = 0;
    EXPECT_EQ(Enroll(), -1);
    algorithm.beginResult = 1;
    module.handle.hHandle = nullptr;
    EXPECT_EQ(Enroll(), -1);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, ""}, {4, ""}}));
    EXPECT_TRUE(module.modes.empty());
}

TEST_F(ProcedureFixture, StopSeenBetweenStepsEndsEnrolmentWithTheStopMessage) {
    // The callback raises the stop flag during the first capture, which itself succeeds. The
    // procedure must look at the flag before it reports progress, so neither progress 30 nor a
    // second prompt appears, and the outcome carries the stop message.
    module.captures = {{0, 1, 50, false, [this] { procedures.breakOffStatus = 1; }}, {}, {}};
    EXPECT_EQ(Enroll(), -13);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, kStopped}}));
    ExpectModes({kAskFirst});
}

TEST_F(ProcedureFixture, StopWhileWaitingForTheSecondPlacement) {
    // The last value makes the capture wait until it is broken off.
    module.captures = {{}, {0, 1, 50, true}};
    int result = 0;
    // Enroll blocks in the second capture, so it needs its own thread. Waiting for module.waiting
    // makes sure the stop arrives inside that capture. The result and the signals may be read only
    // after the join.
    std::thread worker([&] { result = Enroll(); });
    while (!module.waiting) std::this_thread::yield();
    procedures.zkfp_stop_enroll();
    worker.join();

    EXPECT_EQ(result, -13);
    // A stop that breaks off a capture gives an empty message and the failure prompt, unlike a
    // stop noticed between steps.
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{2, kStage30}, {1, ""}}));
    ExpectModes({kAskFirst, kAskAgain, kFailed});
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
}

TEST_F(ProcedureFixture, StopAskedBeforeACaptureBeginsIsNotLost) {
    // The procedure must not clear this flag when it starts, or the stop would vanish and all
    // three captures would run.
    procedures.breakOffStatus = 1;  // as if stopEnroll came between the call and the worker
    module.captures = {{}, {}, {}};
    EXPECT_EQ(Enroll(), -13);
    EXPECT_EQ(module.captureCalls, 0);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, ""}}));
}

TEST_F(ProcedureFixture, StopThatFallsJustBeforeTheCaptureClearsTheLibraryFlagIsPassedOnAgain) {
    // The stop came after the service's check and its break-off was cleared when the
    // capture began: only the service's flag still says stop, and the capture would wait.
    module.captures = {{0, 1, 50, true, [this] { procedures.breakOffStatus = 1; }}};
    // Nobody calls zkfp_stop_enroll here, so the waiting capture can end with -13 only if the
    // procedure itself acts on the flag.
    EXPECT_EQ(Enroll(), -13);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, ""}}));
}

struct VerifyCase {
    const char *name;
    std::deque<Capture> captures;
    int tryCount;
    Signal signal;
    std::vector<Mode> modes;
    int result;
    int captureCalls;
};

class VerifyOutcomes : public ProcedureFixture, public testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyOutcomes, SignalAndPrompts) {
    const VerifyCase &c = GetParam();
    // Two enrolled fingers let the cases show that a print is compared with each of them and not
    // just with the first.
    store.SavePerson("alice", "thumb", RecordOf(1));
    store.SavePerson("alice", "index", RecordOf(2));
    module.captures = c.captures;

    EXPECT_EQ(Verify(c.tryCount), c.result);
    EXPECT_THAT(signals, ElementsAreArray({c.signal}));
    ExpectModes(c.modes);
    EXPECT_EQ(module.captureCalls, c.captureCalls);
}

const Mode kAskEither{3, SPEAK_GETFP_TWOPOS, 0};
const Mode kMatched{1, SPEAK_MATCH_SUCCESE, 0};
const Mode kNoMatch{5, SPEAK_MATCH_FAIL, 0};
const Mode kVerifyTimedOut{5, SPEAK_GETFP_TIMEOUT, 0};

// Codes 11 and 20 use up one attempt and the loop goes on, so {20} followed by finger 1 matches on
// the second capture. When attempts run out, the last code decides: 11, 11, 20 ends with the
// lifted-finger message and result 20. An unusable print ends the procedure at once with 99,
// although two attempts and a good capture remain. With a try count of 0 the prompts still play,
// but nothing is captured.
INSTANTIATE_TEST_SUITE_P(
    Verification, VerifyOutcomes,
    testing::Values(VerifyCase{"SecondEnrolledFingerMatches", {{0, 2}}, 3, {0, ""}, {kAskEither, kMatched}, 0, 1},
                    VerifyCase{"NoFingerInThreeAttempts", {}, 3, {1, ""}, {kAskEither, kVerifyTimedOut}, 11, 3},
                    VerifyCase{
                        "LiftedInTheLastAttempt", {{11}, {11}, {20}}, 3, {3, kTooShort}, {kAskEither, kNoMatch}, 20, 3},
                    VerifyCase{"LiftedEarlierThenMatched", {{20}, {0, 1}}, 3, {0, ""}, {kAskEither, kMatched}, 0, 2},
                    VerifyCase{"UnknownFinger", {{0, 5}}, 1, {1, ""}, {kAskEither, kNoMatch}, 1, 1},
                    VerifyCase{"NoUsablePrint", {{0, 0}, {0, 1}}, 3, {4, ""}, {kAskEither}, 99, 1},
                    VerifyCase{"NoAttempts", {{0, 1}}, 0, {1, ""}, {kAskEither, kNoMatch}, 1, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The stored fingers are looked up before anything is asked of the user, so the queued capture
// stays unused.
TEST_F(ProcedureFixture, VerifyOfAUserWithoutFingersEndsAtOnce) {
    module.captures = {{0, 1}};
    EXPECT_EQ(Verify(3, "nobody"), -1);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{2, kNoTemplates}}));
    EXPECT_TRUE(module.modes.empty());
    EXPECT_EQ(module.captureCalls, 0);
}

// Enrolment placements of fingers 1 (the best quality), 2 and 3, alike enough to enrol;
// the later capture, finger 7, matches only the third placement. The service's rule
// compares with the template alone unless set to every impression.
TEST_F(ProcedureFixture, VerifyAgainstEveryImpressionOnlyWhenSetTo) {
    // Fingers 1 to 3 resemble each other, and 7 resembles only 3 and itself. Against the template,
    // finger 1, a capture of 7 scores 0.1; against the third impression it scores 0.9. The use of
    // min and max makes the argument order irrelevant.
    algorithm.similarity = [](int a, int b) {
        const bool placements = a <= 3 && b <= 3, third = std::min(a, b) == 3 && std::max(a, b) == 7;
        return placements || third || a == b ? 0.9f : 0.1f;
    };
    module.captures = {{0, 1, 90}, {0, 2}, {0, 3}};
    ASSERT_EQ(Enroll(), 0);
    const auto fingers = store.GetFingers("alice");
    ASSERT_TRUE(fingers);
    // Finger 1 has quality 90, above the default 50 of the others, so it becomes the template,
    // while the impressions keep all three in placement order.
    EXPECT_EQ(fingers->front().record, RecordOf(1, 90));
    EXPECT_THAT(fingers->front().impressions, ElementsAreArray({RecordOf(1, 90), RecordOf(2), RecordOf(3)}));

    // A finger enrolled before impressions were kept verifies under both rules.
    store.SavePerson("bob", "thumb", RecordOf(7));
    // Each rule is paired with the result expected for alice: 1 is no match, 0 a match.
    const std::pair<fpservice::MatchRule, int> cases[] = {{fpservice::MatchRule::kTemplates, 1},
                                                          {fpservice::MatchRule::kAllImpressions, 0}};
    for (const auto &[rule, aliceResult] : cases) {
        procedures.verifyRule = rule;
        module.captures = {{0, 7}};
        EXPECT_EQ(Verify(1), aliceResult) << static_cast<int>(rule);
        module.captures = {{0, 7}};
        EXPECT_EQ(Verify(1, "bob"), 0) << static_cast<int>(rule);
    }
}

// Verification needs more than 0.6, whereas enrolment accepts 0.6 itself, so the two comparisons
// must not be merged into one.
TEST_F(ProcedureFixture, VerifySimilarityOfExactlyTheThresholdIsNoMatch) {
    store.SavePerson("alice", "thumb", RecordOf(1));
    algorithm.similarity = [](int, int) { return 0.6f; };
    module.captures = {{0, 1}};
    EXPECT_EQ(Verify(1), 1);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, ""}}));
}

TEST_F(ProcedureFixture, VerifyWithoutAlgorithmReportsCodeFourWithoutPrompts) {
    store.SavePerson("alice", "thumb", RecordOf(1));
    algorithm.beginResult = 0;
    // Enrolment answers the same fault with result -1 and code 1; callers see different values
    // here.
    EXPECT_EQ(Verify(3), 99);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{4, ""}}));
    EXPECT_TRUE(module.modes.empty());
}

TEST_F(ProcedureFixture, CapturesGetTheBudgetsTheServiceWasGiven) {
    using namespace std::chrono_literals;
    EXPECT_EQ(procedures.times.enrollBudget, 12s);
    EXPECT_EQ(procedures.times.verifyAttempt, 3s);
    procedures.times = {1500ms, 400ms};
    // Enrolment takes the first three captures and verification the last. Each placement is given
    // the whole enrolment budget in milliseconds, not a share of it.
    module.captures = {{}, {}, {}, {0, 1}};
    ASSERT_EQ(Enroll(), 0);
    ASSERT_EQ(Verify(3), 0);
    EXPECT_THAT(module.budgetsMs, ElementsAreArray({1500, 1500, 1500, 400}));
}

TEST_F(ProcedureFixture, VerifyStopWhileWaiting) {
    store.SavePerson("alice", "thumb", RecordOf(1));
    module.captures = {{0, 1, 50, true}};
    int result = 0;
    std::thread worker([&] { result = Verify(3); });
    while (!module.waiting) std::this_thread::yield();
    procedures.zkfp_verify_stop();
    worker.join();

    EXPECT_EQ(result, -13);
    EXPECT_THAT(signals, ElementsAreArray<Signal>({{1, ""}}));
    // Unlike a stopped enrolment, a stopped verification sets no closing mode or prompt.
    ExpectModes({kAskEither});
    // A stop ends the whole procedure, so the two remaining attempts are not used.
    EXPECT_EQ(module.captureCalls, 1);
}

}  // namespace
