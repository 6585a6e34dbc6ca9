// Many callers at once, and a service killed in the middle of an enrolment.
#include <gmock/gmock.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "service_fixture.h"

namespace bustest {
namespace {

constexpr int kClients = 20;
constexpr int kRoundsPerClient = 25;
constexpr int kEnrolments = 8;

class ServiceLoad : public ServiceFixture {};

TEST_F(ServiceLoad, ListsAndDeletesDuringEnrolmentsLoseNothingAndAnswerRight)
{
    Peer root(bus);
    for (int client = 0; client < kClients; ++client)
        ASSERT_EQ(EnrollGood(root, "u" + std::to_string(client), "a", 1).code, 0);

    std::vector<std::unique_ptr<Peer>> peers;
    for (int client = 0; client < kClients; ++client) peers.push_back(std::make_unique<Peer>(bus));

    std::atomic<int> wrongAnswers = 0;
    std::vector<std::thread> callers;
    for (int client = 0; client < kClients; ++client) {
        callers.emplace_back([&, client] {
            Peer &peer = *peers[client];
            const std::string user = "u" + std::to_string(client);
            for (int round = 0; round < kRoundsPerClient; ++round) {
                if (peer.Call("listfingers", "('" + user + "',)").value != "(['a'],)") ++wrongAnswers;
                if (!peer.Call("deleteFingerByName", "('" + user + "', 'none')").ok) ++wrongAnswers;
            }
        });
    }
    int enrolled = 0;
    for (int finger = 0; finger < kEnrolments; ++finger)
        enrolled += EnrollGood(root, "alice", "f" + std::to_string(finger), 1).code == 0;
    for (std::thread &caller : callers) caller.join();

    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(enrolled, kEnrolments);
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'],)");
    for (int client = 0; client < kClients; ++client)
        EXPECT_EQ(root.Call("listfingers", "('u" + std::to_string(client) + "',)").value, "(['a'],)");
}

TEST_F(ServiceLoad, AServiceKilledDuringAnEnrolmentKeepsTheStore)
{
    {
        Peer root(bus);
        ASSERT_EQ(EnrollGood(root, "alice", "thumb", 1).code, 0);
        Place({"2 60"});
        ASSERT_TRUE(root.Call("enroll", "('alice', 'index')").ok);
        ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice").code, 2);
        service->Signal(SIGKILL);
        ASSERT_TRUE(service->Wait().has_value());
    }
    StartService();
    Peer root(bus);
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['thumb'],)");
    Place({"1 50"});
    ASSERT_TRUE(root.Call("verify", "('alice', 1)").ok);
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "alice"), (Status{"alice", 0, ""}));
}

}  // namespace
}  // namespace bustest
