// fpclient driven through a pipe against the service on a private bus.
#include <gmock/gmock.h>

#include <fstream>

#include "service_fixture.h"

namespace bustest {
namespace {

using testing::HasSubstr;

// Starts fpclient on the fixture's private bus and keeps its error output in a file, apart from
// the standard output the tests compare.
class ClientFixture : public ServiceFixture {
protected:
    std::unique_ptr<Process> Client(bool unprivileged = false) {
        auto client =
            std::make_unique<Process>(Process::Options{.argv = {(BuildDir() / "client/fpclient").string()},
                                                       .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}},
                                                       .errorFile = work / "client.err",
                                                       .unprivileged = unprivileged});
        // Reading the greeting here takes it out of the stream, so later comparisons begin at the
        // first prompt. The spelling is the one the client prints.
        EXPECT_EQ(client->ReadLine(), "clinet running");
        return client;
    }
    std::string ClientErrors() {
        std::ifstream in(work / "client.err");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(ClientFixture, HelpUnknownWordsAndQuit) {
    auto client = Client();
    // Eight words give eight "# " prompts. The help text has no final newline, so the next prompt
    // follows directly, and s, close, list and verify print nothing of their own here.
    client->Write("h ? s close list verify frobnicate q\n");
    EXPECT_EQ(client->Wait(), 0);
    EXPECT_EQ(client->ReadAll(),
              "# \ts\tsend signal\n\tq\tQuit# \ts\tsend signal\n\tq\tQuit# # # # # Unknown command `frobnicate'\n# ");

    auto ended = Client();
    ended->Write("h");
    ended->CloseInput();  // the last word, then a read without one
    // Running out of input is a normal end: the client prints NULL at the prompt and exits with 0,
    // as it does after q.
    EXPECT_EQ(ended->Wait(), 0);
    EXPECT_EQ(ended->ReadAll(), "# \ts\tsend signal\n\tq\tQuit# NULL\n");
}

TEST_F(ClientFixture, EnrollPrintsTheServicesSignals) {
    auto client = Client();
    Place({"1 60", "1 60", "1 60"});
    client->Write("open\nenroll\n");
    // Prompts carry no newline, so those for open and enroll both stand before the first signal on
    // the same line.
    EXPECT_EQ(client->ReadLine(),
              "# # receive signal:enrollStatusChanged from server, id:quorin,code:2, msg = " + std::string(kStage30));
    EXPECT_EQ(client->ReadLine(),
              "receive signal:enrollStatusChanged from server, id:quorin,code:2, msg = " + std::string(kStage60));
    EXPECT_EQ(client->ReadLine(), "receive signal:enrollStatusChanged from server, id:quorin,code:0, msg = ");
    // Closed only after the last signal has been read, since the end of input makes the client
    // quit.
    client->CloseInput();
    EXPECT_EQ(client->Wait(), 0);
    // Asks the service itself, so the test also proves that the finger was stored and not just
    // reported.
    Peer root(bus);
    EXPECT_EQ(root.Call("listfingers", "('quorin',)").value, "(['食指'],)");
}

TEST_F(ClientFixture, AFailedCallEndsTheClientWithStatusOne) {
    auto client = Client();
    client->Write("enroll enroll\n");  // the first waits for a finger: the second finds the service busy
    EXPECT_EQ(client->Wait(), 1);
    EXPECT_THAT(ClientErrors(), HasSubstr("Failed to call enroll: device is busy!"));

    // The permission check needs a second user. Where the machine can't switch users, the test
    // ends here with the first half checked.
    if (CannotSwitchUsers()) return;
    auto user = Client(true);
    user->Write("enroll\n");
    EXPECT_EQ(user->Wait(), 1);
    EXPECT_THAT(ClientErrors(), HasSubstr("Failed to call enroll: permission denied"));
}

TEST_F(ClientFixture, WithoutTheServiceOpenFails) {
    // Stops the service but leaves the bus running. The client still connects and greets, and
    // fails only at its first call.
    service.reset();
    auto client = Client();
    client->Write("open\n");
    EXPECT_EQ(client->Wait(), 1);
    EXPECT_THAT(ClientErrors(), HasSubstr("Failed to call openDevice: "));
}

// Uses no fixture, because the point is a bus address with nothing behind it: a socket path in a
// fresh, empty folder.
TEST(Client, WithoutABusItExitsWithStatusOne) {
    testsupport::TempDir work;
    Process client({.argv = {(BuildDir() / "client/fpclient").string()},
                    .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (work / "none").string()}},
                    .errorFile = work / "err"});
    EXPECT_EQ(client.Wait(), 1);
    // No greeting either: the client prints it only once it has a connection.
    EXPECT_EQ(client.ReadAll(), "");
    std::ifstream err(work / "err");
    std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_THAT(text, testing::StartsWith("Failed to open connection to bus: "));
    // The error has to be one complete line, with a single newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace bustest
