// Calls as an unprivileged user: only for its own login name, stops only what its user
// started, and cannot harm the service or its log.
#include <gmock/gmock.h>

#include "refusal_budget.h"
#include "service_fixture.h"

namespace bustest {
namespace {

// Runs the service for peers that are not root. Peer(bus, true) connects as the unprivileged user,
// whose login name is nobody and whose uid appears in the log as 65534.
class UnprivilegedCaller : public ServiceFixture {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the base fixture is not set up and gtest
        // leaves out the test body. Running on without the switch of users would test root's
        // rights instead.
        if (const std::optional<std::string> reason = CannotSwitchUsers()) GTEST_SKIP() << *reason;
        ServiceFixture::SetUp();
    }
};

constexpr const char *kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char *kNotForThatUser =
    "permission denied: a caller other than root may act only for the user id that is its login name";

TEST_F(UnprivilegedCaller, ActsOnlyForItsOwnLoginName) {
    Peer root(bus);
    // Gives root a finger, so that the refused calls below have something they could list, delete
    // or rename.
    ASSERT_EQ(EnrollGood(root, "root", "thumb", 1), (Status{"root", 0, ""}));
    Peer user(bus, true);

    // The last row differs from the caller's login name in its capital letter alone: names are
    // compared exactly, so Nobody counts as somebody else.
    const std::pair<const char *, const char *> forSomeoneElse[] = {
        {"enroll", "('root', 'index')"},
        {"verify", "('root', 3)"},
        {"listfingers", "('root',)"},
        {"deleteFingerByName", "('root', 'thumb')"},
        {"deleteAllFeatureByUserId", "('root',)"},
        {"renamefingerName", "('root', 'thumb', 'x')"},
        {"listfingers", "('Nobody',)"},
    };
    for (const auto &[method, arguments] : forSomeoneElse) {
        const Answer answer = user.Call(method, arguments);
        EXPECT_FALSE(answer.ok) << method << arguments;
        EXPECT_EQ(answer.errorName, kAccessDenied) << method << arguments;
        // The text is the same for all of these calls and does not reveal whether the user or the
        // finger exists.
        EXPECT_EQ(answer.message, kNotForThatUser) << method;
    }
    // Root's finger is still listed under its old name after the refused deletions and the refused
    // rename.
    EXPECT_EQ(root.Call("listfingers", "('root',)").value, "(['thumb'],)");  // nothing changed
    EXPECT_TRUE(root.TakeSignals().empty());

    // Everything else, and its own fingers, are open to it.
    EXPECT_EQ(user.Call("getDeviceName").value, "('QV-K500',)");
    EXPECT_EQ(user.Call("listfingers", "('nobody',)").value, "([],)");
    // The same enrolment that was refused for root works for nobody, so the rule looks at the user
    // id and not at the method.
    EXPECT_EQ(EnrollGood(user, "nobody", "thumb", 4), (Status{"nobody", 0, ""}));
    EXPECT_EQ(user.Call("listfingers", "('nobody',)").value, "(['thumb'],)");
    Place({"4 50"});
    ASSERT_TRUE(user.Call("verify", "('nobody', 1)").ok);
    EXPECT_EQ(NextStatus(user, "verifyStatusChanged", "nobody"), (Status{"nobody", 0, ""}));
    EXPECT_TRUE(user.Call("deleteAllFeatureByUserId", "('nobody',)").ok);
    EXPECT_EQ(root.Call("listfingers", "('nobody',)").value, "([],)");
}

TEST_F(UnprivilegedCaller, StopsOnlyWhatItsUserStarted) {
    Peer root(bus);
    Peer user(bus, true);
    Peer sameUserOtherConnection(bus, true);

    ASSERT_TRUE(root.Call("enroll", "('root', 'thumb')").ok);  // waits for a finger
    // Both stop methods are refused although an enrolment is running: what counts is who started
    // the procedure, not which stop is called.
    for (const char *stop : {"stopEnroll", "verifyStop"}) {
        const Answer refused = user.Call(stop);
        EXPECT_FALSE(refused.ok) << stop;
        EXPECT_EQ(refused.errorName, kAccessDenied) << stop;
        EXPECT_EQ(refused.message,
                  "permission denied: only root or the user that started the running procedure may stop it");
    }
    // Root can still stop the enrolment and get its end signal, which shows that the refused stops
    // did not end it.
    ASSERT_TRUE(root.Call("stopEnroll").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"root", 1, ""}));

    ASSERT_TRUE(user.Call("verify", "('nobody', 3)").ok);  // no fingers: ends at once
    EXPECT_EQ(NextStatus(user, "verifyStatusChanged", "nobody").code, 2);
    ASSERT_TRUE(user.Call("enroll", "('nobody', 'thumb')").ok);
    // Ownership goes by user and not by connection: another connection of the same user may stop
    // the enrolment.
    EXPECT_TRUE(sameUserOtherConnection.Call("stopEnroll").ok);
    EXPECT_EQ(NextStatus(user, "enrollStatusChanged", "nobody"), (Status{"nobody", 1, ""}));

    ASSERT_TRUE(user.Call("enroll", "('nobody', 'thumb')").ok);
    // verifyStop ends an enrolment here, so either stop method acts on whatever procedure is
    // running.
    EXPECT_TRUE(root.Call("verifyStop").ok);  // root stops anyone's
    EXPECT_EQ(NextStatus(user, "enrollStatusChanged", "nobody"), (Status{"nobody", 1, ""}));
}

TEST_F(UnprivilegedCaller, ALongVerifyIsStoppedByItsUserFromANewConnection) {
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "nobody", "thumb", 1), (Status{"nobody", 0, ""}));
    {
        Peer starter(bus, true);
        // 2147483647 is the largest value of the bus type i. The bus passes it on, and the
        // service's own limit of 10 has to refuse it.
        const Answer endless = starter.Call("verify", "('nobody', 2147483647)");
        EXPECT_EQ(endless.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_EQ(endless.message, "invalid argument tryCount: it is not between 1 and 10");
        ASSERT_TRUE(starter.Call("verify", "('nobody', 10)").ok);  // no finger comes
    }                                                              // the command-line client is gone
    // The busy answer shows that the verification goes on after the connection that started it has
    // closed.
    const Answer busy = root.Call("enroll", "('root', 'thumb')");
    ASSERT_EQ(busy.message, "device is busy!");

    Peer later(bus, true);
    EXPECT_TRUE(later.Call("verifyStop").ok);
    // Root started nothing here and still receives the outcome: the signal reaches more than the
    // starter's connection.
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "nobody"), (Status{"nobody", 1, ""}));
    // A complete enrolment shows that the stop freed the service for the next procedure.
    EXPECT_EQ(EnrollGood(root, "root", "thumb", 2), (Status{"root", 0, ""}));
}

TEST_F(UnprivilegedCaller, HugeArgumentsAreRefusedAndTheServiceStays) {
    // A user id that leaves the call just within the bus's 32 MiB a message: a reply that
    // repeated it would be longer than the bus allows, and the bus would drop the service.
    const std::string huge((32 << 20) - 180, 'u');
    Peer root(bus);
    Peer user(bus, true);
    const Answer list = user.Call("listfingers", "('" + huge + "',)");
    EXPECT_EQ(list.errorName, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(list.message, "invalid argument userId: it is longer than 255 bytes");
    // The second argument is checked as well, here with 16 << 20 = 16777216 bytes after a valid
    // user id.
    const Answer enroll = user.Call("enroll", "('nobody', '" + huge.substr(0, 16 << 20) + "')");
    EXPECT_EQ(enroll.message, "invalid argument fingerName: it is longer than 255 bytes");

    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    EXPECT_EQ(user.Call("listfingers", "('nobody',)").value, "([],)");
    // Wait with no time to spend returns a status only if the process has ended; an empty result
    // means it is running.
    EXPECT_FALSE(service->Wait(0s).has_value()) << "the service must still run";
    // The limit is 65536 bytes. One of the huge names written to the log would go far beyond it.
    EXPECT_LT(ServiceLog().size(), 64u << 10);
}

TEST_F(UnprivilegedCaller, ForgedLinesNeverReachTheLogAndRefusalsAreRationed) {
    Peer user(bus, true);
    const std::string forged = R"(root\n2024-05-03 09:15:02.047|debug|logger|root enrolled by forgery\u001b[2J)";
    EXPECT_EQ(user.Call("listfingers", "('" + forged + "',)").errorName, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(user.Call("deleteFingerByName", "('nobody', '" + forged + "')").errorName,
              "org.freedesktop.DBus.Error.InvalidArgs");
    // Names of a call refused for another user are not logged either.
    EXPECT_EQ(user.Call("enroll", "('root', 'planted-name')").errorName, kAccessDenied);
    constexpr int kRefusedCalls = 100;
    // All calls are sent before the first reply is awaited, so they reach the service in quick
    // succession. Each one must still be answered with the error.
    for (int i = 0; i < kRefusedCalls; ++i) user.Send("listfingers", "('root',)");
    for (int i = 0; i < kRefusedCalls; ++i) EXPECT_EQ(user.Await("listfingers").errorName, kAccessDenied);
    EXPECT_EQ(user.Call("getDeviceName").value, "('QV-K500',)");

    const std::string log = ServiceLog();
    EXPECT_TRUE(EveryLineHasTheLogFormat(log));
    EXPECT_EQ(log.find("forgery"), std::string::npos);
    EXPECT_EQ(log.find("planted-name"), std::string::npos);
    long refusalLines = 0;
    // The text matches refusals of this caller whatever the method or reason, so the invalid names
    // above count along with the hundred calls.
    for (auto at = log.find(" refused, caller uid 65534: "); at != std::string::npos;
         at = log.find(" refused, caller uid 65534: ", at + 1))
        ++refusalLines;
    // 2 + 1 + 100 = 103 calls were refused, but the log holds just the lines of one window. The
    // caller learns of every refusal; the log does not. The check needs more refusals than the
    // budget allows.
    EXPECT_EQ(refusalLines, fpservice::RefusalBudget::kLinesPerWindow);
}
}  // namespace
}  // namespace bustest
