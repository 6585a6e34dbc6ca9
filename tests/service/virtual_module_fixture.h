// The real fpservice on a private system bus with fpmodule-sim as its capture module,
// serving synthetic fingers. The test grows the fingers once and hands them to the module
// as image files, which it reads at once.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bus_harness.h"
#include "bus_status.h"
#include "synthetic_fingers.h"
#include "temp_dir.h"

namespace bustest {

// The time-outs of the service: one budget for an enrolment, one per verification
// attempt. Waits for an outcome allow them and some slack on a loaded machine.
inline constexpr auto kEnrollBudget = 12s;
inline constexpr auto kVerifyAttempt = 3s;
inline constexpr auto kOutcomeSlack = 10s;
// Shorter ones for the tests that wait a budget out: still long enough for a whole
// enrolment of good placements on a loaded machine.
inline constexpr auto kShortEnrollBudget = 4s;
inline constexpr auto kShortVerifyAttempt = 1s;
std::vector<std::string> ShortBudgetOptions();

// The module's last running mode: its LED state and voice prompt list (hexadecimal).
struct RunningMode {
    int led = -1;
    std::string voice;
    bool operator==(const RunningMode &) const = default;
};
void PrintTo(const RunningMode &mode, std::ostream *out);

// The running mode the service sets with makeSpeakList(situation, finger, 0).
RunningMode Prompt(int led, int situation, int finger);

// One machine: a private system bus, fpmodule-sim serving its modules and the real
// fpservice on them, in a folder of its own.
class VirtualMachine {
public:
    explicit VirtualMachine(int modules = 1) : modules_(modules) {}
    // Starts the modules and the service; a failure fails the running test.
    void Start();

    std::string Socket(int module) const;
    // fpmodule-sim serving every module; StopModules kills it, as if they were unplugged.
    void StartModules();
    void StopModules();
    // Sends a control command to a module; fails the test unless it is accepted.
    std::string Control(const std::string &command, int module = 0);
    RunningMode LastRunningMode(int module = 0);
    // The module's name for the impression: an image file in the test's folder.
    std::string SourceOf(const Impression &impression);
    // Lays the impressions on the sensor one after the other, each for a few reads and
    // with the sensor empty between them, as a finger placed and lifted in turn.
    void PlaceInTurn(const std::vector<Impression> &impressions, int module = 0);

    // The service in the folder "state", on every module, with serviceOptions; waits
    // until it owns its name.
    void StartService();
    std::filesystem::path StateDir() const { return work / "state"; }
    // What the service logged so far.
    std::string ServiceLog() const;
    // Waits until the service has logged the text; false after the time-out.
    bool AwaitLog(const std::string &text, Clock::duration timeout = kReplyTimeout) const;

    // The finger names and record sizes of a user's rows in the store, read directly.
    std::vector<std::pair<std::string, int>> StoredRows(const std::string &user) const;

    // Enrols the impressions as the user's finger; the statuses, up to the outcome.
    std::vector<Status> Enroll(Peer &peer, const std::string &user, const std::string &finger,
                               const std::vector<Impression> &impressions);
    // The outcome of a verification while the impressions lie on the sensor in turn.
    Status Verify(Peer &peer, const std::string &user, int tryCount, const std::vector<Impression> &impressions);

    std::vector<std::string> serviceOptions;  // set before Start
    testsupport::TempDir work;
    PrivateBus bus;
    std::unique_ptr<Process> simulator;
    std::unique_ptr<Process> service;

private:
    int modules_;
};

class VirtualModuleFixture : public testing::Test, public VirtualMachine {
protected:
    explicit VirtualModuleFixture(int modules = 1) : VirtualMachine(modules) {}
    void SetUp() override { Start(); }
};

}  // namespace bustest
