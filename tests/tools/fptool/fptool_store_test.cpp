// fptool store as an administrator runs it: a machine's templates.db into the shared
// store and back, with what it counts and what it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <vector>

#include "fptool_run.h"
#include "pgscratch/scratch_schema.h"
#include "postgres_store.h"
#include "service/temp_dir.h"
#include "sqlite_store.h"

namespace {

using fptooltest::Fptool;
using fptooltest::ToolRun;
using std::filesystem::perms;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Optional;

// Copies a machine's SQLite templates into a scratch PostgreSQL schema with fptool store, then
// back out into a new file, and reads both ends through the store classes to compare them with
// what was saved. SetUp writes the settings file that leads the tool to the schema. Feature
// records differ in their second byte alone, the mark, so a mix-up between fingers or users shows
// as an unequal record.
fpservice::FeatureRecord Record(std::uint8_t mark) {
    fpservice::FeatureRecord record{};
    record[0] = 0x43;
    record[1] = mark;
    return record;
}

class FptoolStore : public testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> server = pgscratch::TestServer();
        // The skip returns from SetUp and the test body is not run, so the tests may use schema
        // without a null check.
        if (!server) GTEST_SKIP() << pgscratch::kNoServer;
        schema = std::make_unique<pgscratch::ScratchSchema>(*server);
        settings = dir / "store.conf";
        std::ofstream(settings) << "store = postgresql\nconnection = " << schema->ConnectionString() << "\n";
        // fptool refuses a settings file that others can read, and a new file takes its mode from
        // the umask, so it is narrowed here before use.
        std::filesystem::permissions(settings, perms::owner_read | perms::owner_write);
    }

    testsupport::TempDir dir;
    std::unique_ptr<pgscratch::ScratchSchema> schema;
    std::filesystem::path settings;
};

TEST_F(FptoolStore, CopiesTemplatesDbIntoTheSharedStoreAndBack) {
    const fpservice::DBHelper machine(dir / "templates.db");
    const std::vector impressions = {Record(11), Record(1), Record(12)};  // kept beside the template
    ASSERT_EQ(machine.SaveFinger("alice", "thumb", Record(1), impressions), 0);
    ASSERT_EQ(machine.SavePerson("alice", "index", Record(2)), 0);
    ASSERT_EQ(machine.SavePerson("bob", "thumb", Record(3)), 0);
    ASSERT_EQ(machine.SavePerson("bad\tid", "thumb", Record(4)), 0);  // an id the service would refuse
    const fpservice::PostgresTemplateStore shared(schema->ConnectionString());
    ASSERT_EQ(shared.SavePerson("bob", "thumb", Record(9)), 0);   // replaced by the copy
    ASSERT_EQ(shared.SavePerson("carol", "ring", Record(5)), 0);  // kept

    const ToolRun in = Fptool("store to-shared --config " + settings.string() + " " + (dir / "templates.db").string());
    ASSERT_EQ(in.status, 0) << in.output;
    // alice has 2 fingers and bob 1, which makes 3; the third user, whose id holds a tab, is
    // looked at but skipped.
    EXPECT_THAT(in.output, HasSubstr("fptool store: 3 of 3 users, 3 fingers"));
    EXPECT_THAT(in.output, HasSubstr("copied 3 fingers of 2 users from " + (dir / "templates.db").string() +
                                     " to the shared PostgreSQL store at host="));
    EXPECT_THAT(in.output, HasSubstr("skipped 1 user ids"));
    // The index finger was saved without impressions, so its list stays empty. ElementsAre also
    // fixes the order, thumb before index as they were saved.
    EXPECT_THAT(shared.GetFingers("alice"),
                Optional(ElementsAre(fpservice::StoredFinger{"thumb", Record(1), impressions},
                                     fpservice::StoredFinger{"index", Record(2)})));
    EXPECT_THAT(shared.GetFingerTemplates("bob"), Optional(ElementsAre(Record(3))));
    EXPECT_THAT(shared.GetFingerTemplates("carol"), Optional(ElementsAre(Record(5))));

    const std::filesystem::path back = dir / "back.db";
    const ToolRun out = Fptool("store from-shared --config " + settings.string() + " " + back.string());
    ASSERT_EQ(out.status, 0) << out.output;
    // Back come alice's 2 fingers, bob's 1 and carol's 1, so 4 of 3 users; the skipped id did not
    // enter the shared store.
    EXPECT_THAT(out.output, HasSubstr("copied 4 fingers of 3 users"));
    const fpservice::DBHelper copy(back);
    EXPECT_THAT(copy.getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
    // When the lookup yields no value, value_or supplies one blank finger, so front() has an
    // element and the comparison fails instead of the test crashing.
    EXPECT_EQ(copy.GetFingers("alice").value_or(std::vector<fpservice::StoredFinger>(1)).front().impressions,
              impressions);
    EXPECT_THAT(copy.GetFingerTemplates("carol"), Optional(ElementsAre(Record(5))));
    EXPECT_EQ(std::filesystem::status(back).permissions() & (perms::group_all | perms::others_all), perms::none);
}

TEST_F(FptoolStore, SaysWhatIsWrongAndCopiesNothing) {
    const ToolRun missing =
        Fptool("store to-shared --config " + settings.string() + " " + (dir / "missing.db").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.output, HasSubstr("fptool store: cannot read the user ids of the source"));

    std::filesystem::permissions(settings, perms::owner_read | perms::owner_write | perms::others_read);
    const ToolRun open = Fptool("store to-shared --config " + settings.string());
    EXPECT_EQ(open.status, 1);
    EXPECT_THAT(open.output, HasSubstr("must be readable by their owner alone"));

    // The settings file is still readable by others here, yet the tool complains about the
    // direction, so that word is checked before the file.
    EXPECT_THAT(Fptool("store sideways --config " + settings.string()).output,
                HasSubstr("say to-shared or from-shared"));
    EXPECT_THAT(Fptool("store to-shared").output, HasSubstr("--config names the shared store's settings file"));
}

}  // namespace
