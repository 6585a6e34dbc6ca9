// The real service on the virtual module: bus answers, enrolment and verification with
// synthetic fingers, prompts, the store, and the module's session.
#include <gmock/gmock.h>

#include <fstream>

#include "fingerio/voice_prompt.h"
#include "procedure.h"
#include "sqlite_store.h"
#include "virtual_module_fixture.h"

namespace bustest {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Enrolment prompts in these tests are expected with this code, verification prompts with 0.
constexpr int kAnyFinger = 99;  // the finger code of every finger name
// Limit for the tests' own check on their pictures. Two impressions meant to be of different
// fingers must score at most this much before the test relies on the service refusing one of them.
// Otherwise a wrong acceptance could be the fault of the pictures.
constexpr float kNoMatchBelow = 0.6f;

// Adds three helpers to the virtual module: a record written past the service, a picture that
// fails to be captured, and a count of failed attempts taken from the log.
class RealService : public VirtualModuleFixture {
protected:
    // Stores a record as an earlier enrolment would have.
    void Store(const std::string &user, const std::string &finger, const Impression &impression) {
        // ASSERT_EQ needs a function that returns void, hence the form of this helper. The record
        // goes straight into the store's file, so a test gets an enrolled finger without running
        // an enrolment.
        ASSERT_EQ(fpservice::DBHelper(StateDir() / "templates.db").SavePerson(user, finger, impression.record), 0);
    }

    // A picture that shows a finger to the module's finger test but that the capture
    // never takes: a uniform grey without ridges.
    std::string BlurredFinger() {
        const std::filesystem::path file = work / "blurred.raw";
        // Writes 256 * 360 = 92160 bytes of value 128. The stream is a temporary that closes at
        // the end of the statement, so the file is complete before its path is handed out.
        std::ofstream(file, std::ios::binary) << std::string(256 * 360, '\x80');
        return file.string();
    }

    // Verification attempts whose capture failed, as the service logged them.
    int FailedCaptures() const {
        const std::string log = ServiceLog();
        int count = 0;
        // Searching on from at + 1 finds each entry once. The whole log is read every time, so the
        // count runs on over all procedures of a test: three failures followed by one more give 4.
        for (auto at = log.find("retry collect !"); at != std::string::npos; at = log.find("retry collect !", at + 1))
            ++count;
        return count;
    }
};

TEST_F(RealService, AnswersEveryMethodAsPublished) {
    const std::vector<Impression> thumb = GoodImpressions(1, 1);
    Store("alice", "thumb", thumb[0]);
    // Columns are method, arguments, expected value, error name and error message; a row that
    // expects an error has nullptr as its value. The order of rows matters. Renaming thumb is
    // answered with success, yet the next listing still shows thumb. The enrolment of index then
    // keeps the service busy for the two rows after it, until stopEnroll ends it.
    const MethodCase cases[] = {
        {"getDeviceName", "", "('QV-K500',)", nullptr, nullptr},
        {"getDeviceCount", "", "(1,)", nullptr, nullptr},
        {"setStorageType", "(2,)", "()", nullptr, nullptr},
        {"openDevice", "(0,)", "()", nullptr, nullptr},
        {"openDevice", "(0,)", "()", nullptr, nullptr},
        {"resetDevice", "(0,)", nullptr, "org.freedesktop.DBus.Error.Failed", nullptr},
        {"exportAllDataFromDevice", "('/tmp/x',)", nullptr, "org.freedesktop.DBus.Error.Failed", nullptr},
        {"exportDataStop", "", "()", nullptr, nullptr},
        {"importAllDataToDevice", "('/tmp/x',)", nullptr, "org.freedesktop.DBus.Error.Failed", nullptr},
        {"importDataStop", "", "()", nullptr, nullptr},
        {"listfingers", "('nobody',)", "([],)", nullptr, nullptr},
        {"renamefingerName", "('alice', 'thumb', 'index')", "()", nullptr, nullptr},
        {"listfingers", "('alice',)", "(['thumb'],)", nullptr, nullptr},
        {"deleteFingerByName", "('alice', 'little')", "()", nullptr, nullptr},
        {"deleteAllFeatureByUserId", "('nobody',)", "()", nullptr, nullptr},
        {"stopEnroll", "", "()", nullptr, nullptr},
        {"verifyStop", "", "()", nullptr, nullptr},
        {"enroll", "('alice', 'index')", "()", nullptr, nullptr},  // waits for a finger
        {"enroll", "('alice', 'ring')", nullptr, "org.quorin.nelvar.fpservice.Error.Device", "device is busy!"},
        {"verify", "('alice', 3)", nullptr, "org.quorin.nelvar.fpservice.Error.Device", "device is busy!"},
        {"stopEnroll", "", "()", nullptr, nullptr},
    };
    Peer root(bus);
    ExpectAnswers(root, cases);
    // This is the end of the enrolment that the last row of the table stopped. A stop is reported
    // with code 1 and empty text, like a failure.
    EXPECT_EQ(NextStatus(root, "enrollStatusChanged", "alice"), (Status{"alice", 1, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_GETFP_FAIL, kAnyFinger));

    // A user without fingers: code 2 at once, without a prompt.
    const std::string countBefore = Control("running-mode");
    ASSERT_TRUE(root.Call("verify", "('bob', 3)").ok);
    // The outcome comes as a signal although the call itself succeeded: having no templates is a
    // result of the procedure and not a call error.
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "bob"), (Status{"bob", 2, kNoTemplates}));
    // The module's reply was taken before the call; the same reply now shows that no prompt was
    // set in between.
    EXPECT_EQ(Control("running-mode"), countBefore);

    EXPECT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    EXPECT_TRUE(root.Call("releaseDevice", "(0,)").ok);  // nothing open: nothing to do
    // The stored record has outlived the whole table: the rename, the deletion of a finger alice
    // does not have, the deletion of another user's fingers and the stopped enrolment of index
    // left one row, thumb.
    EXPECT_THAT(StoredRows("alice"), ElementsAre(Pair("thumb", 512)));
}

TEST_F(RealService, WithoutAModuleOpenFailsAndNoProcedureStarts) {
    // Only the module goes away. The service stays on the bus and has to answer the calls below
    // with errors.
    StopModules();
    Peer root(bus);
    // std::pair deduces const char * for both members whatever the length of the literals, so the
    // three entries share one type, as the list needs. alice has no fingers here, yet verify fails
    // on the open instead of reporting code 2: the module is opened before missing templates are
    // reported.
    for (const auto &[method, arguments] : {std::pair{"openDevice", "(0,)"}, std::pair{"enroll", "('alice', 'thumb')"},
                                            std::pair{"verify", "('alice', 3)"}}) {
        const Answer answer = root.Call(method, arguments);
        EXPECT_FALSE(answer.ok) << method;
        EXPECT_EQ(answer.errorName, "org.quorin.nelvar.fpservice.Error.Device") << method;
        EXPECT_EQ(answer.message, "[ fpservice Dbus ] fail to open device,ret=1") << method;
    }
    EXPECT_TRUE(root.TakeSignals().empty());
}

TEST_F(RealService, EnrolsThreeGoodPlacementsAndReplacesAFingerEnrolledAgain) {
    // Four impressions a finger: the first three are enrolled, the fourth is kept back so that
    // verification gets a picture the service has not seen.
    const std::vector<Impression> first = GoodImpressions(1, 4);
    const std::vector<Impression> second = GoodImpressions(2, 4);
    // The last check expects first[3] to be refused once finger 2 is enrolled, which is fair only
    // if it resembles none of the three enrolled impressions.
    for (const Impression &enrolled : {second[0], second[1], second[2]})
        ASSERT_LE(Similarity(enrolled, first[3]), kNoMatchBelow) << "fingers 1 and 2 must differ";
    Peer root(bus);

    // Three placements give exactly three signals: two of progress with code 2, then the end with
    // code 0. No further signal announces the third placement.
    EXPECT_THAT(Enroll(root, "alice", "thumb", {first[0], first[1], first[2]}),
                ElementsAre(Status{"alice", 2, kStage30}, Status{"alice", 2, kStage60}, Status{"alice", 0, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(1, SPEAK_GETFP_FINISH, kAnyFinger));
    EXPECT_THAT(StoredRows("alice"), ElementsAre(Pair("thumb", 512)));

    // The same name again, with another finger: it replaces the first.
    EXPECT_EQ(Enroll(root, "alice", "thumb", {second[0], second[1], second[2]}).back(), (Status{"alice", 0, ""}));
    // One row as before, so the finger was not added beside the old one. Name and size cannot tell
    // whose record it is; the two verifications below do.
    EXPECT_THAT(StoredRows("alice"), ElementsAre(Pair("thumb", 512)));
    EXPECT_EQ(Verify(root, "alice", 1, {second[3]}), (Status{"alice", 0, ""}));
    // The finger enrolled first is refused, so nothing of its old record still counts.
    EXPECT_EQ(Verify(root, "alice", 1, {first[3]}), (Status{"alice", 1, ""}));
}

TEST_F(RealService, AnotherFingerOnTheSecondPlacementStoresNothing) {
    const Impression first = GoodImpressions(1, 1)[0];
    const Impression other = GoodImpressions(2, 1)[0];
    // Without this check a pair of similar pictures could complete the second placement and the
    // test would blame the service.
    ASSERT_LT(Similarity(first, other), kNoMatchBelow);
    Peer root(bus);

    // The second stage is not reported: the mismatch ends the enrolment with code 1 at once,
    // without asking for a third placement.
    EXPECT_THAT(Enroll(root, "alice", "thumb", {first, other}),
                ElementsAre(Status{"alice", 2, kStage30}, Status{"alice", 1, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_GETFP_FAIL, kAnyFinger));
    EXPECT_TRUE(StoredRows("alice").empty());
}

TEST_F(RealService, StopWhileWaitingForTheSecondPlacement) {
    Peer root(bus);
    // One impression is queued for an enrolment that needs three, so the service is bound to wait
    // after the first.
    PlaceInTurn(GoodImpressions(1, 1));
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    // Waiting for the progress signal before stopping makes sure that the first placement has been
    // taken. An earlier stop could fall into the first wait and test something else.
    ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice"), (Status{"alice", 2, kStage30}));
    EXPECT_TRUE(root.Call("stopEnroll").ok);
    EXPECT_EQ(NextStatus(root, "enrollStatusChanged", "alice"), (Status{"alice", 1, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_GETFP_FAIL, kAnyFinger));
    EXPECT_TRUE(StoredRows("alice").empty());
}

TEST_F(RealService, VerifiesAUserWithTwoFingersPresentingTheSecond) {
    const std::vector<Impression> thumb = GoodImpressions(1, 3);
    const std::vector<Impression> index = GoodImpressions(2, 4);
    const Impression stranger = GoodImpressions(3, 1)[0];
    // Checks the stranger against the first placement of each finger, the one that the default
    // comparison uses.
    for (const Impression &enrolled : {thumb[0], index[0]})
        ASSERT_LE(Similarity(enrolled, stranger), kNoMatchBelow) << "finger 3 must differ from 1 and 2";
    Peer root(bus);
    ASSERT_EQ(Enroll(root, "alice", "thumb", thumb).back(), (Status{"alice", 0, ""}));
    ASSERT_EQ(Enroll(root, "alice", "index", {index[0], index[1], index[2]}).back(), (Status{"alice", 0, ""}));

    // index[3] was kept out of the enrolment and belongs to the finger enrolled second, so success
    // needs a search that goes beyond thumb.
    EXPECT_EQ(Verify(root, "alice", 3, {index[3]}), (Status{"alice", 0, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(1, SPEAK_MATCH_SUCCESE, 0));

    EXPECT_EQ(Verify(root, "alice", 1, {stranger}), (Status{"alice", 1, ""}));
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_MATCH_FAIL, 0));
}

TEST_F(RealService, AFingerLiftedTooSoonIsRetriedAndInTheLastAttemptReported) {
    const std::vector<Impression> thumb = GoodImpressions(1, 2);
    Store("alice", "thumb", thumb[0]);
    // The closing "; " lets the piece be repeated or followed by another step in one script.
    const std::string lifted = "place " + BlurredFinger() + " 2; lift 2; ";
    Peer root(bus);

    // Two lifted pictures and a third that stays make three placements, one for each of the three
    // attempts that verify is allowed.
    Control("script " + lifted + lifted + "place " + BlurredFinger() + " 2");
    ASSERT_TRUE(root.Call("verify", "('alice', 3)").ok);
    // Code 3 with its own text tells a finger lifted too soon from one that does not match, which
    // gives code 1.
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "alice"), (Status{"alice", 3, kTooShort}));
    EXPECT_EQ(FailedCaptures(), 3);
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_MATCH_FAIL, 0));

    // The first attempt meets the lifted picture and the second a good one, so verification
    // succeeds with an attempt to spare.
    Control("script " + lifted + "place " + SourceOf(thumb[1]) + " 3");
    ASSERT_TRUE(root.Call("verify", "('alice', 3)").ok);
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "alice"), (Status{"alice", 0, ""}));
    // The log still holds the 3 failures of the first procedure; the one retry here makes 4.
    EXPECT_EQ(FailedCaptures(), 4);
}

TEST_F(RealService, ReleaseThenOpenAfterTheDelayStartsAFreshSession) {
    const std::vector<Impression> thumb = GoodImpressions(1, 3);
    Peer root(bus);
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);
    ASSERT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    // The close comes some time after the release has been answered. Opening before it would make
    // the service drop the close and keep the old session, so the test waits for the log line
    // first.
    ASSERT_TRUE(AwaitLog("device closed, ret=0")) << ServiceLog();
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);
    EXPECT_EQ(Enroll(root, "alice", "thumb", thumb).back(), (Status{"alice", 0, ""}));
}

// The service with short budgets, for the tests that wait them out. The waits are
// measured on the service's own millisecond clock: it counts the budgets on the wall
// clock, which may be stepped or slewed while the steady clock runs on.
class RealServiceShortBudgets : public RealService {
protected:
    // Options are set in the constructor because gtest runs it before SetUp.
    RealServiceShortBudgets() { serviceOptions = ShortBudgetOptions(); }
    static std::chrono::milliseconds Since(std::time_t startMs) {
        return std::chrono::milliseconds(fpservice::GetCurTimeMs() - startMs);
    }
};

TEST_F(RealServiceShortBudgets, NoFingerTimesOutAfterTheWholeBudgetWithoutProgress) {
    Peer root(bus);
    const std::time_t start = fpservice::GetCurTimeMs();
    // No finger is placed, so the one signal is the failure, with no progress before it.
    EXPECT_THAT(Enroll(root, "alice", "thumb", {}), ElementsAre(Status{"alice", 1, ""}));
    EXPECT_GE(Since(start), kShortEnrollBudget);
    // The prompt tells a timeout from other failures, while the signal has code 1 and empty text
    // for both.
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_GETFP_TIMEOUT, kAnyFinger));
    EXPECT_TRUE(StoredRows("alice").empty());
}

TEST_F(RealServiceShortBudgets, ThreeAttemptsWithoutAFingerTimeOut) {
    Store("alice", "thumb", GoodImpressions(1, 1)[0]);
    Peer root(bus);
    const std::time_t start = fpservice::GetCurTimeMs();
    EXPECT_EQ(Verify(root, "alice", 3, {}), (Status{"alice", 1, ""}));
    // Every attempt has a budget of its own, so three attempts must take at least three times as
    // long as one.
    EXPECT_GE(Since(start), 3 * kShortVerifyAttempt);
    // A timeout counts as a failed capture too, once for each attempt.
    EXPECT_EQ(FailedCaptures(), 3);
    EXPECT_EQ(LastRunningMode(), Prompt(5, SPEAK_GETFP_TIMEOUT, 0));
}

TEST_F(RealServiceShortBudgets, AModuleThatFallsSilentFailsTheProcedureAndTheServiceGoesOn) {
    const std::vector<Impression> thumb = GoodImpressions(1, 3);
    Peer root(bus);
    // The finger stays: the service reads images until it sees it lifted.
    Control("place " + SourceOf(thumb[0]));
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    // The fault must strike in the middle of the procedure, so the first placement has to be
    // reported before the module falls silent.
    ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice").code, 2);
    Control("fault silent");
    // The service may use up its whole enrolment budget before it gives up, so the wait is that
    // budget plus some slack.
    EXPECT_EQ(NextStatus(root, "enrollStatusChanged", "alice", kShortEnrollBudget + kOutcomeSlack),
              (Status{"alice", 1, ""}));
    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "([],)");

    Control("fault none");
    // The same service process enrols again once the module answers, without a restart or an
    // openDevice call from the client.
    EXPECT_EQ(Enroll(root, "alice", "thumb", thumb).back(), (Status{"alice", 0, ""}));
}

// By default the own interface compares an attempt with each finger's template alone; set
// to every impression, it lets in an attempt that only a later placement matches.
TEST_F(RealService, AnAttemptMatchingOnlyALaterPlacementIsRefusedByDefault) {
    // The attempt matches the third placement alone, so accepting it would mean that more than the
    // first was compared.
    const LaterPlacementMatch set = AttemptMatchingOnlyPlacement(3);
    Peer root(bus);
    ASSERT_EQ(Enroll(root, "alice", "thumb", set.placements).back(), (Status{"alice", 0, ""}));
    EXPECT_EQ(Verify(root, "alice", 1, {set.attempt}), (Status{"alice", 1, ""}));
    // Counter-check: the first placement is accepted, so the refusal above was not caused by a
    // useless enrolment.
    EXPECT_EQ(Verify(root, "alice", 1, {set.placements[0]}), (Status{"alice", 0, ""}));
}

class RealServiceEveryImpression : public RealService {
protected:
    RealServiceEveryImpression() { serviceOptions = {"--verify-all-impressions"}; }
};

TEST_F(RealServiceEveryImpression, LetsInAnAttemptMatchingOnlyTheSecondOrThirdPlacement) {
    Peer root(bus);
    // Both rounds enrol the same name, so the second replaces the record of the first and its
    // attempt is judged against its own placements.
    for (const int matched : {2, 3}) {
        SCOPED_TRACE("the attempt matches placement " + std::to_string(matched));
        const LaterPlacementMatch set = AttemptMatchingOnlyPlacement(matched);
        ASSERT_EQ(Enroll(root, "alice", "thumb", set.placements).back(), (Status{"alice", 0, ""}));
        EXPECT_EQ(Verify(root, "alice", 1, {set.attempt}), (Status{"alice", 0, ""}));
    }
}

class TwoModules : public VirtualModuleFixture {
protected:
    // The argument asks the fixture for two virtual modules, and getDeviceCount must report that
    // number.
    TwoModules() : VirtualModuleFixture(2) {}
};

TEST_F(TwoModules, AreCounted) {
    Peer root(bus);
    EXPECT_EQ(root.Call("getDeviceCount").value, "(2,)");
}

}  // namespace
}  // namespace bustest
