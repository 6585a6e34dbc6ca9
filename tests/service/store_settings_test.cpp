// The template store's settings file: private to its owner, read line by line, and
// never repeated in a message, since it may hold the shared store's password.
#include "store_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "temp_dir.h"

namespace {

using fpservice::LoadStoreSettings;
using fpservice::StoreKind;
using fpservice::StoreSettings;
using fpservice::StoreSettingsError;
using std::filesystem::perms;
using testing::HasSubstr;
using testing::Not;

constexpr const char *kSecret = "s3cret-pw";
// Mode 0600. The refused modes below each add one bit to it, so that bit alone causes the refusal.
constexpr perms kPrivate = perms::owner_read | perms::owner_write;

struct StoreSettingsTest : testing::Test {
    testsupport::TempDir dir;

    // Each call gives the same path, so a later Write replaces the earlier file. The old one is
    // removed first, since opening an existing file would keep its owner and mode. The stream is a
    // temporary that closes at the end of its statement, so the text is on disk before the mode is
    // set and the loader reads it. The mode is set outright, whatever the umask.
    std::filesystem::path Write(const std::string &text, perms mode = kPrivate) {
        const std::filesystem::path file = dir / "store.conf";
        std::filesystem::remove(file);
        std::ofstream(file) << text;
        std::filesystem::permissions(file, mode);
        return file;
    }

    // The message of a refusal, which must never show the secret.
    std::string Refusal(const std::filesystem::path &file) {
        const auto loaded = LoadStoreSettings(file);
        // A file that loads gives a text that none of the expected reasons occurs in, so a wrongly
        // accepted file fails its case instead of throwing in std::get.
        if (!std::holds_alternative<StoreSettingsError>(loaded)) return "(loaded)";
        const std::string message = std::get<StoreSettingsError>(loaded).message;
        EXPECT_THAT(message, Not(HasSubstr(kSecret)));
        return message;
    }
};

TEST_F(StoreSettingsTest, ReadsTheSharedStoreOrTheMachinesOwn) {
    const std::string connection = std::string("host=db.example.org dbname=fp user=fpservice password=") + kSecret;
    // The text mixes what the reader must cope with: a comment, a blank line, spaces around key
    // and value, and a CRLF ending. The connection has "=" signs of its own, so only the first one
    // on the line may split key from value.
    const auto shared =
        LoadStoreSettings(Write("# where the fingers are\n  store = postgresql \n\n"
                                "connection =  " +
                                connection + "\r\n"));
    // The streamed message is evaluated only when the assertion fails, so std::get does not throw
    // for settings that loaded.
    ASSERT_TRUE(std::holds_alternative<StoreSettings>(shared)) << std::get<StoreSettingsError>(shared).message;
    EXPECT_EQ(std::get<StoreSettings>(shared).kind, StoreKind::kShared);
    EXPECT_EQ(std::get<StoreSettings>(shared).connection, connection);

    const auto machine = LoadStoreSettings(Write("store = sqlite\n"));
    ASSERT_TRUE(std::holds_alternative<StoreSettings>(machine));
    EXPECT_EQ(std::get<StoreSettings>(machine).kind, StoreKind::kMachine);
}

TEST_F(StoreSettingsTest, RefusesAFileThatIsNotPrivateToItsOwner) {
    const std::string text = std::string("store = postgresql\nconnection = host=db password=") + kSecret + "\n";
    for (const perms mode :
         {kPrivate | perms::group_read, kPrivate | perms::others_read, kPrivate | perms::group_write})
        EXPECT_THAT(Refusal(Write(text, mode)), HasSubstr("must be readable by their owner alone"));

    // The link's target is private and well formed, so it is the link itself that is refused.
    std::filesystem::create_symlink(Write(text), dir / "link.conf");
    EXPECT_THAT(Refusal(dir / "link.conf"), HasSubstr("cannot open"));
    EXPECT_THAT(Refusal(dir.path()), HasSubstr("not a regular file"));
    EXPECT_THAT(Refusal(dir / "missing.conf"), HasSubstr("No such file"));
    // Only root may give a file away, so this case is left out for other users.
    if (geteuid() == 0) {
        const std::filesystem::path foreign = Write(text);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_THAT(Refusal(foreign), HasSubstr("must be owned by root"));
    }
}

TEST_F(StoreSettingsTest, RefusesBadLinesWithoutRepeatingThem) {
    const std::string secret = kSecret;
    // Line numbers count comments too, as the third case shows. The fourth leaves a quote open,
    // which makes the connection unreadable. A repeated key is refused even with the same value.
    // The last two break a rule about the file as a whole, so their reasons name no line.
    const std::pair<std::string, const char *> cases[] = {
        {"store = " + secret, "line 1: the store is \"sqlite\" or \"postgresql\""},
        {"password = " + secret, "line 1: unknown key"},
        {"# a comment\n" + secret, "line 2: expected \"key = value\""},
        {"store = postgresql\nconnection = host=db password='" + secret, "line 2: libpq cannot read"},
        {"store = postgresql\nstore = postgresql", "line 2: the store is given twice"},
        {"store = postgresql", "the postgresql store needs a connection"},
        {"connection = host=db password=" + secret, "a connection is of use only with store = postgresql"},
    };
    for (const auto &[text, reason] : cases) EXPECT_THAT(Refusal(Write(text)), HasSubstr(reason)) << text;
}

TEST(StoreDescription, NamesTheServerButNeverThePassword) {
    StoreSettings shared{StoreKind::kShared, std::string("host=db.example.org port=5433 dbname=fp user=fpservice "
                                                         "sslmode=verify-full password=") +
                                                 kSecret};
    EXPECT_EQ(fpservice::DescribeStore(shared),
              "the shared PostgreSQL store at host=db.example.org port=5433 dbname=fp user=fpservice");
    // The URI form must give the same text as the key and value form, so the description has to
    // come from the parsed parts and not from the connection as written.
    shared.connection = std::string("postgresql://fpservice:") + kSecret + "@db.example.org:5433/fp";
    EXPECT_EQ(fpservice::DescribeStore(shared),
              "the shared PostgreSQL store at host=db.example.org port=5433 dbname=fp user=fpservice");
    EXPECT_THAT(fpservice::DescribeStore({}), HasSubstr("templates.db"));
}

}  // namespace
