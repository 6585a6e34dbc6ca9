// Two machines, each with its own bus, virtual module and fpservice, sharing one
// PostgreSQL store: what one enrols the other verifies, what one deletes is gone on both.
#include <gmock/gmock.h>

#include <fstream>

#include "pgscratch/scratch_schema.h"
#include "virtual_module_fixture.h"

namespace bustest {
namespace {

using std::filesystem::perms;
using testing::HasSubstr;
using testing::Not;

// Both tests put this word into a connection string and then search logs or error text for it, so
// it must be a text that would not turn up there by chance.
constexpr const char *kPassword = "never-in-the-log";

// A settings file as an administrator writes it: root's (the tests run as root), 0600.
std::filesystem::path WriteSettings(const std::filesystem::path &file, const std::string &text,
                                    perms mode = perms::owner_read | perms::owner_write) {
    // The stream is a temporary, so the text is flushed and the file closed before the mode is set
    // and the path returned.
    std::ofstream(file) << text;
    std::filesystem::permissions(file, mode);
    return file;
}

class SharedStoreServices : public testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> server = pgscratch::TestServer();
        if (!server) GTEST_SKIP() << pgscratch::kNoServer;
        schema = std::make_unique<pgscratch::ScratchSchema>(*server);
        for (VirtualMachine *machine : {&first, &second}) {
            // The test server trusts its socket: the password goes unused, but must not show.
            const std::filesystem::path settings =
                WriteSettings(machine->work / "store.conf",
                              "# the organisation's store\nstore = postgresql\n"
                              "connection = " +
                                  schema->ConnectionString() + " password=" + kPassword + "\n");
            machine->serviceOptions = {"--store-config", settings.string()};
            machine->Start();
            // A fatal assertion inside a called function ends that function alone, so without this
            // check the loop would go on to the second machine.
            if (HasFatalFailure()) return;
        }
    }

    // Declared before the machines and so destroyed after them: the schema outlives the services
    // whose settings point at it.
    std::unique_ptr<pgscratch::ScratchSchema> schema;
    VirtualMachine first;
    VirtualMachine second;
};

TEST_F(SharedStoreServices, AFingerEnrolledOnOneVerifiesOnTheOtherAndADeleteOnOneReachesBoth) {
    // Impressions 0 to 2 enrol the finger and 3 is held back, so both verifications use one that
    // the store was not given at enrolment.
    const std::vector<Impression> thumb = GoodImpressions(1, 4);
    Peer onFirst(first.bus);
    Peer onSecond(second.bus);

    ASSERT_EQ(first.Enroll(onFirst, "alice", "thumb", {thumb[0], thumb[1], thumb[2]}).back(), (Status{"alice", 0, ""}));
    EXPECT_EQ(onSecond.Call("listfingers", "('alice',)").value, "(['thumb'],)");
    EXPECT_EQ(second.Verify(onSecond, "alice", 1, {thumb[3]}), (Status{"alice", 0, ""}));

    // The delete goes through the machine that did not enrol the finger. The first must then list
    // nothing and end its verification with code 2, which it could not do from a list remembered
    // since the enrolment.
    ASSERT_TRUE(onSecond.Call("deleteFingerByName", "('alice', 'thumb')").ok);
    EXPECT_EQ(onFirst.Call("listfingers", "('alice',)").value, "([],)");
    EXPECT_EQ(first.Verify(onFirst, "alice", 1, {thumb[3]}), (Status{"alice", 2, kNoTemplates}));

    for (const VirtualMachine *machine : {&first, &second}) {
        EXPECT_THAT(machine->ServiceLog(), HasSubstr("template store: the shared PostgreSQL store at host="));
        EXPECT_THAT(machine->ServiceLog(), Not(HasSubstr(kPassword)));
        // With the shared store configured, no SQLite file may appear beside it.
        EXPECT_FALSE(std::filesystem::exists(machine->StateDir() / "templates.db"));
    }
}

TEST(SharedStoreSettings, TheServiceRefusesSettingsOthersMayReadWithoutShowingThem) {
    testsupport::TempDir dir;
    const std::filesystem::path settings =
        WriteSettings(dir / "store.conf",
                      std::string("store = postgresql\nconnection = host=db.example.org password=") + kPassword + "\n",
                      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    // The mode is 0600 plus read for group and others, 0644. The service must end by itself with
    // code 1, naming the file but not its contents.
    Process service({.argv = {(BuildDir() / "service/fpservice").string(), "--store-config", settings.string()},
                     .workingDirectory = dir.path(),
                     .errorFile = dir / "service.err"});
    EXPECT_EQ(service.Wait(), 1);
    const std::string errors = ReadText(dir / "service.err");
    EXPECT_THAT(errors, HasSubstr(settings.string() + " must be readable by their owner alone"));
    EXPECT_THAT(errors, Not(HasSubstr(kPassword)));
}

}  // namespace
}  // namespace bustest
