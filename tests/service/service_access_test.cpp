// Calls as an unprivileged user: only for its own login name, and stops only of what it
// started.
#include <gmock/gmock.h>

#include "service_fixture.h"

namespace bustest {
namespace {

class UnprivilegedCaller : public ServiceFixture {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = CannotSwitchUsers()) GTEST_SKIP() << *reason;
        ServiceFixture::SetUp();
    }
};

constexpr const char *kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

TEST_F(UnprivilegedCaller, ActsOnlyForItsOwnLoginName)
{
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "root", "thumb", 1), (Status{"root", 0, ""}));
    Peer user(bus, true);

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
        EXPECT_THAT(answer.message, testing::HasSubstr("permission denied")) << method;
    }
    EXPECT_EQ(root.Call("listfingers", "('root',)").value, "(['thumb'],)");  // nothing changed
    EXPECT_TRUE(root.TakeSignals().empty());

    // Everything else, and its own fingers, are open to it.
    EXPECT_EQ(user.Call("getDeviceName").value, "('QV-K500',)");
    EXPECT_EQ(user.Call("listfingers", "('nobody',)").value, "([],)");
    EXPECT_EQ(EnrollGood(user, "nobody", "thumb", 4), (Status{"nobody", 0, ""}));
    EXPECT_EQ(user.Call("listfingers", "('nobody',)").value, "(['thumb'],)");
    Place({"4 50"});
    ASSERT_TRUE(user.Call("verify", "('nobody', 1)").ok);
    EXPECT_EQ(NextStatus(user, "verifyStatusChanged", "nobody"), (Status{"nobody", 0, ""}));
    EXPECT_TRUE(user.Call("deleteAllFeatureByUserId", "('nobody',)").ok);
    EXPECT_EQ(root.Call("listfingers", "('nobody',)").value, "([],)");
}

TEST_F(UnprivilegedCaller, StopsOnlyWhatItStarted)
{
    Peer root(bus);
    Peer user(bus, true);
    Peer sameUserOtherConnection(bus, true);

    ASSERT_TRUE(root.Call("enroll", "('root', 'thumb')").ok);  // waits for a finger
    for (const char *stop : {"stopEnroll", "verifyStop"}) {
        const Answer refused = user.Call(stop);
        EXPECT_FALSE(refused.ok) << stop;
        EXPECT_EQ(refused.errorName, kAccessDenied) << stop;
    }
    ASSERT_TRUE(root.Call("stopEnroll").ok);
    EXPECT_EQ(StatusOf(root.NextSignal("enrollStatusChanged")), (Status{"root", 1, ""}));

    ASSERT_TRUE(user.Call("verify", "('nobody', 3)").ok);  // no fingers: ends at once
    EXPECT_EQ(NextStatus(user, "verifyStatusChanged", "nobody").code, 2);
    ASSERT_TRUE(user.Call("enroll", "('nobody', 'thumb')").ok);
    EXPECT_EQ(sameUserOtherConnection.Call("stopEnroll").errorName, kAccessDenied);
    EXPECT_TRUE(user.Call("stopEnroll").ok);
    EXPECT_EQ(NextStatus(user, "enrollStatusChanged", "nobody"), (Status{"nobody", 1, ""}));

    ASSERT_TRUE(user.Call("enroll", "('nobody', 'thumb')").ok);
    EXPECT_TRUE(root.Call("verifyStop").ok);  // root stops anyone's
    EXPECT_EQ(NextStatus(user, "enrollStatusChanged", "nobody"), (Status{"nobody", 1, ""}));
}

}  // namespace
}  // namespace bustest
