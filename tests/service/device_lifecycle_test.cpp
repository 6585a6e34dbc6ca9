#include "device_lifecycle.h"

#include <gtest/gtest.h>

#include <thread>

#include "access_control.h"
#include "scripted_module.h"

namespace {

using namespace std::chrono_literals;

// Counts opens and closes of the session.
class CountingModule : public fakes::ScriptedModule {
public:
    std::atomic<int> opens = 0;
    std::atomic<int> closes = 0;
    int Open(pJsDevHandle *device) override
    {
        ++opens;
        return ScriptedModule::Open(device);
    }
    int Close(pJsDevHandle) override
    {
        ++closes;
        return 0;
    }
};

constexpr auto kDelay = 50ms;
constexpr auto kPastDelay = 200ms;

TEST(DeviceLifecycle, ReleaseClosesAfterTheDelay)
{
    CountingModule module;
    fpservice::DeviceLifecycle lifecycle(module, kDelay);
    ASSERT_EQ(lifecycle.zkfp_open_device(), 0);
    EXPECT_EQ(lifecycle.zkfp_release_device(), 0);
    EXPECT_EQ(module.closes, 0);  // returns before the close
    std::this_thread::sleep_for(kPastDelay);
    EXPECT_EQ(module.closes, 1);
    EXPECT_FALSE(lifecycle.Hold().has_value());

    ASSERT_EQ(lifecycle.zkfp_open_device(), 0);  // a fresh session after the close
    EXPECT_EQ(module.opens, 2);
    EXPECT_TRUE(lifecycle.Hold().has_value());
}

TEST(DeviceLifecycle, AnOpenBeforeTheDelayEndsKeepsTheSession)
{
    CountingModule module;
    fpservice::DeviceLifecycle lifecycle(module, kDelay);
    lifecycle.zkfp_open_device();
    lifecycle.zkfp_release_device();
    lifecycle.zkfp_open_device();
    std::this_thread::sleep_for(kPastDelay);
    EXPECT_EQ(module.closes, 0);
    EXPECT_TRUE(lifecycle.Hold().has_value());
}

TEST(DeviceLifecycle, ReleaseWaitsForTheWorkersHold)
{
    CountingModule module;
    fpservice::DeviceLifecycle lifecycle(module, kDelay);
    lifecycle.zkfp_open_device();
    {
        std::optional<fpservice::DeviceLifecycle::Lease> held = lifecycle.Hold();
        ASSERT_TRUE(held.has_value());
        lifecycle.zkfp_release_device();
        std::this_thread::sleep_for(kPastDelay);
        EXPECT_EQ(module.closes, 0);  // still in use
    }
    EXPECT_EQ(module.closes, 1);  // closed when the hold ended

    // A reopen while a worker holds the session cancels the close it waited for.
    lifecycle.zkfp_open_device();
    {
        auto held = lifecycle.Hold();
        lifecycle.zkfp_release_device();
        std::this_thread::sleep_for(kPastDelay);
        lifecycle.zkfp_open_device();
    }
    EXPECT_EQ(module.closes, 1);
}

TEST(AccessControl, RootActsForAnyoneOthersOnlyForTheirLogin)
{
    EXPECT_EQ(fpservice::RefusalFor(0, "anyone"), "");
    const std::optional<std::string> nobody = fpservice::LoginName(65534);
    if (!nobody) GTEST_SKIP() << "no user with uid 65534 on this machine";
    EXPECT_EQ(fpservice::RefusalFor(65534, *nobody), "");
    EXPECT_NE(fpservice::RefusalFor(65534, "root"), "");
    EXPECT_NE(fpservice::RefusalFor(65534, *nobody + " "), "");
    EXPECT_NE(fpservice::RefusalFor(4000000000u, "ghost"), "");  // a uid without login
}

}  // namespace
