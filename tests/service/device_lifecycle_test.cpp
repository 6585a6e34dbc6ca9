/*
 * Drives delayed closing of the device session without waiting for real time. The fixture gives
 * DeviceLifecycle a runner that only queues the close, and PassDelay plays the queue, so a test
 * picks the moment the delay ends. Between release and close, a reopen or a worker's Lease must
 * keep the session, which the tests read from the module's open and close counts. The last test
 * uses no fakes and times RunOnTimerThread against the steady clock.
 */
#include "device_lifecycle.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>

#include "scripted_module.h"

namespace {

using namespace std::chrono_literals;

// Counts opens and closes of the session.
class CountingModule : public fakes::ScriptedModule {
public:
    std::atomic<int> opens = 0;
    std::atomic<int> closes = 0;
    int Open(pJsDevHandle *device) override {
        ++opens;
        return ScriptedModule::Open(device);
    }
    int Close(pJsDevHandle) override {
        ++closes;
        return 0;
    }
};

// Delayed closes wait here until the test lets the delay pass.
struct PendingCloses {
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> tasks;

    // The returned function holds a pointer to this object, which must therefore stay in place and
    // outlive it.
    fpservice::DelayedRun Runner() {
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            tasks.emplace_back(delay, std::move(task));
        };
    }
    void PassDelay() {
        while (!tasks.empty()) {
            // The task leaves the queue before it runs, so one that queues another is handled by
            // the same loop.
            auto task = std::move(tasks.front().second);
            tasks.pop_front();
            task();
        }
    }
};

constexpr auto kDelay = 50ms;

struct Lifecycle : testing::Test {
    // Members are destroyed in reverse order, so the module and the queue outlast the lifecycle
    // that uses them.
    CountingModule module;
    PendingCloses pending;
    fpservice::DeviceLifecycle lifecycle{module, kDelay, pending.Runner()};
};

TEST_F(Lifecycle, ReleaseClosesAfterTheDelay) {
    ASSERT_EQ(lifecycle.zkfp_open_device(), 0);
    EXPECT_EQ(lifecycle.zkfp_release_device(), 0);
    ASSERT_EQ(pending.tasks.size(), 1u);
    EXPECT_EQ(pending.tasks.front().first, kDelay);
    EXPECT_EQ(module.closes, 0);  // returns before the close
    pending.PassDelay();
    EXPECT_EQ(module.closes, 1);
    EXPECT_FALSE(lifecycle.Hold().has_value());

    ASSERT_EQ(lifecycle.zkfp_open_device(), 0);  // a fresh session after the close
    EXPECT_EQ(module.opens, 2);
    EXPECT_TRUE(lifecycle.Hold().has_value());
}

TEST_F(Lifecycle, AnOpenBeforeTheDelayEndsKeepsTheSession) {
    lifecycle.zkfp_open_device();
    lifecycle.zkfp_release_device();
    lifecycle.zkfp_open_device();
    // The close queued by the release still runs here; it has to notice the reopen and do nothing.
    pending.PassDelay();
    EXPECT_EQ(module.closes, 0);
    EXPECT_TRUE(lifecycle.Hold().has_value());
}

TEST_F(Lifecycle, ReleaseWaitsForTheWorkersHold) {
    lifecycle.zkfp_open_device();
    {
        std::optional<fpservice::DeviceLifecycle::Lease> held = lifecycle.Hold();
        ASSERT_TRUE(held.has_value());
        lifecycle.zkfp_release_device();
        pending.PassDelay();
        EXPECT_EQ(module.closes, 0);  // still in use
    }
    EXPECT_EQ(module.closes, 1);  // closed when the hold ended

    // A reopen while a worker holds the session cancels the close it waited for.
    lifecycle.zkfp_open_device();
    {
        auto held = lifecycle.Hold();
        lifecycle.zkfp_release_device();
        pending.PassDelay();
        lifecycle.zkfp_open_device();
    }
    EXPECT_EQ(module.closes, 1);
}

TEST(TimerThread, RunsTheTaskAfterTheDelay) {
    std::promise<std::chrono::steady_clock::time_point> ran;
    const auto start = std::chrono::steady_clock::now();
    fpservice::RunOnTimerThread(kDelay, [&ran] { ran.set_value(std::chrono::steady_clock::now()); });
    auto done = ran.get_future();
    // The ten seconds only bound a failing run; a passing one ends soon after kDelay.
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_GE(done.get() - start, kDelay);
}

}  // namespace
