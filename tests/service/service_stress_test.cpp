// An unprivileged user sends random calls for a bounded time while root enrols and
// verifies: the service must go on serving, keep root's fingers and write only log lines.
#include <gmock/gmock.h>

#include <cstdlib>
#include <iostream>
#include <set>
#include <thread>

#include "service_fixture.h"

namespace bustest {
namespace {

// FP_STRESS_SECONDS runs it longer by hand.
constexpr double kDefaultSeconds = 20;
constexpr int kRootFingers = 5;

class BusStress : public ServiceFixture {
protected:
    // Short budgets, so that the procedures the random caller starts for itself end soon.
    BusStress() { serviceOptions = {"--enroll-timeout-ms", "2000", "--verify-timeout-ms", "1000"}; }

    void SetUp() override {
        if (const std::optional<std::string> reason = CannotSwitchUsers()) GTEST_SKIP() << *reason;
        ServiceFixture::SetUp();
    }

    // Starts the procedure as soon as the service is free; then lays the placements for
    // it, so that no other caller's procedure takes them. The outcome's code.
    int RunWhenFree(Peer &root, const std::string &method, const std::string &arguments,
                    const std::vector<std::string> &placements, const char *signal) {
        for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline;) {
            const Answer answer = root.Call(method, arguments);
            if (answer.ok) {
                Place(placements);
                Status outcome;
                do {
                    outcome = NextStatus(root, signal, "root");
                } while (outcome.code == 2 && std::string(signal) == "enrollStatusChanged");
                return outcome.code;
            }
            if (answer.message != "device is busy!") {
                ADD_FAILURE() << method << ": " << answer.errorName << " " << answer.message;
                return -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
};

TEST_F(BusStress, RandomCallsOfAnotherUserHarmNeitherTheServiceNorRootsFingers) {
    const char *configured = std::getenv("FP_STRESS_SECONDS");
    const double seconds = configured ? std::atof(configured) : kDefaultSeconds;
    Process stress({.argv = {(BuildDir() / "tests/service/fp-bus-stress").string(), "--seconds",
                             std::to_string(seconds), "--user", kUnprivilegedUser},
                    .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}},
                    .errorFile = work / "stress.err",
                    .unprivileged = true});
    Peer root(bus);
    const std::vector<std::string> print(3, "1 60");
    std::vector<std::string> enrolled;
    int enrolments = 0, verifications = 0;
    while (!stress.Wait(0s)) {
        if (enrolled.size() < kRootFingers) {
            const std::string finger = "r" + std::to_string(enrolled.size());
            ASSERT_EQ(RunWhenFree(root, "enroll", "('root', '" + finger + "')", print, "enrollStatusChanged"), 0);
            enrolled.push_back(finger);
            ++enrolments;
        } else {
            ASSERT_EQ(RunWhenFree(root, "verify", "('root', 1)", {"1 50"}, "verifyStatusChanged"), 0);
            ++verifications;
        }
    }
    const std::string summary = stress.ReadAll();
    EXPECT_EQ(stress.Wait(), 0) << ReadText(work / "stress.err");
    std::cout << summary << "root meanwhile: " << enrolments << " enrolments, " << verifications << " verifications\n";
    RecordProperty("stress", summary);

    EXPECT_FALSE(service->Wait(0s).has_value()) << "the service must still run";
    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    std::string names = "([";
    for (const std::string &finger : enrolled) names += (names.size() > 2 ? ", '" : "'") + finger + "'";
    EXPECT_EQ(root.Call("listfingers", "('root',)").value, names + "],)");
    EXPECT_EQ(RunWhenFree(root, "verify", "('root', 1)", {"1 50"}, "verifyStatusChanged"), 0);
    EXPECT_GE(enrolments, 1);
    EXPECT_TRUE(EveryLineHasTheLogFormat(ServiceLog()));
}

}  // namespace
}  // namespace bustest
