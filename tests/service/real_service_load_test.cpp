// The real service on the virtual module under many callers, killed in the middle of an
// enrolment, and losing its module.
#include <gmock/gmock.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "sqlite_store.h"
#include "virtual_module_fixture.h"

namespace bustest {
namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr int kClients = 20;
constexpr int kEnrolments = 3;

class RealServiceLoad : public VirtualModuleFixture {};

class RealServiceShortBudgetsLoad : public VirtualModuleFixture {
protected:
    // GoogleTest runs the constructor before SetUp, so the options are in place by then.
    RealServiceShortBudgetsLoad() { serviceOptions = ShortBudgetOptions(); }
};

TEST_F(RealServiceLoad, ListsAndDeletesDuringEnrolmentsLoseNothingAndAnswerRight) {
    const std::vector<Impression> thumb = GoodImpressions(1, 3);
    // Fills the templates file directly, since enrolling forty fingers through the bus would take
    // far longer.
    const fpservice::DBHelper store(StateDir() / "templates.db");
    for (int client = 0; client < kClients; ++client)
        for (const char *finger : {"a", "b"})
            ASSERT_EQ(store.SavePerson("u" + std::to_string(client), finger, thumb[0].record), 0);

    std::vector<std::unique_ptr<Peer>> peers;
    // All peers exist before the first thread starts, so the vector does not grow while threads
    // index it.
    for (int client = 0; client < kClients; ++client) peers.push_back(std::make_unique<Peer>(bus));

    // Each caller deletes its finger "b" once and otherwise lists and deletes nothing,
    // until the enrolments are over.
    std::atomic<bool> enrolling = true;
    std::atomic<int> wrongAnswers = 0;
    std::atomic<int> calls = 0;
    std::vector<std::thread> callers;
    for (int client = 0; client < kClients; ++client) {
        callers.emplace_back([&, client] {
            Peer &peer = *peers[client];
            // Holds only the start of the argument text, which each call completes: client 3 has
            // "('u3", and listfingers sends "('u3',)".
            const std::string user = "('u" + std::to_string(client);
            if (peer.Call("listfingers", user + "',)").value != "(['a', 'b'],)") ++wrongAnswers;
            if (!peer.Call("deleteFingerByName", user + "', 'b')").ok) ++wrongAnswers;
            while (enrolling) {
                if (peer.Call("listfingers", user + "',)").value != "(['a'],)") ++wrongAnswers;
                // Deleting a finger that does not exist must also succeed.
                if (!peer.Call("deleteFingerByName", user + "', 'none')").ok) ++wrongAnswers;
                calls += 2;
            }
        });
    }
    Peer root(bus);
    int enrolled = 0;
    // Adds 1 when the last status, the outcome, has code 0.
    for (int finger = 0; finger < kEnrolments; ++finger)
        enrolled += Enroll(root, "alice", "f" + std::to_string(finger), thumb).back().code == 0;
    // Must come before the joins, as the callers loop until it is false.
    enrolling = false;
    for (std::thread &caller : callers) caller.join();

    EXPECT_EQ(wrongAnswers, 0);
    // Shows that the callers did overlap with the enrolments; without it, zero wrong answers could
    // mean that nothing was asked.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(enrolled, kEnrolments);
    EXPECT_THAT(StoredRows("alice"), ElementsAre(Pair("f0", 512), Pair("f1", 512), Pair("f2", 512)));
    for (int client = 0; client < kClients; ++client)
        EXPECT_THAT(StoredRows("u" + std::to_string(client)), ElementsAre(Pair("a", 512)));
}

TEST_F(RealServiceLoad, AServiceKilledDuringAnEnrolmentKeepsTheStore) {
    // Three impressions enrol the finger, and the fourth is kept for verifying after the restart.
    const std::vector<Impression> thumb = GoodImpressions(1, 4);
    const std::vector<Impression> index = GoodImpressions(2, 1);
    {
        Peer root(bus);
        ASSERT_EQ(Enroll(root, "alice", "thumb", {thumb[0], thumb[1], thumb[2]}).back(), (Status{"alice", 0, ""}));
        PlaceInTurn(index);
        ASSERT_TRUE(root.Call("enroll", "('alice', 'index')").ok);
        // Code 2 reports a passed placement, so the kill falls inside the enrolment and not before
        // it.
        ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice").code, 2);
        // SIGKILL cannot be caught, so the service has no chance to finish or tidy up its store.
        service->Signal(SIGKILL);
        ASSERT_TRUE(service->Wait().has_value());
    }
    StartService();
    Peer root(bus);
    // The finger "index" must be absent, because its enrolment had not ended.
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['thumb'],)");
    EXPECT_THAT(StoredRows("alice"), ElementsAre(Pair("thumb", 512)));
    EXPECT_EQ(Verify(root, "alice", 1, {thumb[3]}), (Status{"alice", 0, ""}));
}

TEST_F(RealServiceShortBudgetsLoad, AModuleUnpluggedMidProcedureFailsItAndTheServiceGoesOn) {
    const std::vector<Impression> thumb = GoodImpressions(1, 3);
    Peer root(bus);
    // The finger stays: the service reads images until it sees it lifted.
    Control("place " + SourceOf(thumb[0]));
    ASSERT_TRUE(root.Call("enroll", "('alice', 'thumb')").ok);
    ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice").code, 2);
    StopModules();
    // The outcome may take the whole enrolment budget, as the procedure can go on waiting for the
    // lost module until then.
    EXPECT_EQ(NextStatus(root, "enrollStatusChanged", "alice", kShortEnrollBudget + kOutcomeSlack),
              (Status{"alice", 1, ""}));
    EXPECT_EQ(root.Call("getDeviceName").value, "('QV-K500',)");
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "([],)");

    // Plugged in again: a client releases the lost session and opens the module anew.
    StartModules();
    ASSERT_TRUE(root.Call("releaseDevice", "(0,)").ok);
    // The release answers before the close happens. An open sent during the delay would keep the
    // old session, which belongs to the unplugged module, so the test waits for the log line
    // first.
    ASSERT_TRUE(AwaitLog("device closed")) << ServiceLog();
    ASSERT_TRUE(root.Call("openDevice", "(0,)").ok);
    EXPECT_EQ(Enroll(root, "alice", "thumb", thumb).back(), (Status{"alice", 0, ""}));
}

}  // namespace
}  // namespace bustest
