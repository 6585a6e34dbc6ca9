#include "template_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_ports.h"
#include "temp_dir.h"

namespace {

using fakes::RecordOf;
using fpservice::DBHelper;
using testing::ElementsAre;
using testing::Optional;

struct StoreFixture : testing::Test {
    testsupport::TempDir dir;
    DBHelper store{dir / "templates.db", std::chrono::milliseconds(2000)};

    // Runs SQL on a connection of its own, as another process would.
    void Sql(const char *sql)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "templates.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(StoreFixture, SavesListsAndReplacesPerUserAndFingerName)
{
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), 0);
    ASSERT_EQ(store.SavePerson("alice", "index", RecordOf(2)), 0);
    ASSERT_EQ(store.SavePerson("bob", "thumb", RecordOf(3)), 0);
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(4)), 0);  // replaces alice's thumb

    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("index", "thumb")));
    EXPECT_THAT(store.GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2), RecordOf(4))));
    EXPECT_THAT(store.GetFingerTemplates("bob"), Optional(ElementsAre(RecordOf(3))));
    EXPECT_EQ(store.getFingerNames("Alice"), std::nullopt);  // exact text, case matters
}

TEST_F(StoreFixture, QuotesAndSqlInNamesAreStoredAsGiven)
{
    const std::string user = "o'brien\"; DROP TABLE t_template; --";
    const std::string finger = "it's \"the\" thumb";
    ASSERT_EQ(store.SavePerson(user, finger, RecordOf(7)), 0);
    ASSERT_EQ(store.SavePerson("o'brien", "x", RecordOf(8)), 0);

    EXPECT_THAT(store.getFingerNames(user), Optional(ElementsAre(finger)));
    EXPECT_EQ(store.DeleteFinger(user, finger), 0);
    EXPECT_EQ(store.getFingerNames(user), std::nullopt);
    EXPECT_THAT(store.getFingerNames("o'brien"), Optional(ElementsAre("x")));
}

TEST_F(StoreFixture, DeletesOnlyWhatTheyName)
{
    store.SavePerson("alice", "thumb", RecordOf(1));
    store.SavePerson("alice", "index", RecordOf(2));
    store.SavePerson("bob", "thumb", RecordOf(3));

    EXPECT_EQ(store.DeleteFinger("alice", "ring"), 0);
    EXPECT_EQ(store.DeleteFinger("alice", "thumb"), 0);
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("index")));
    EXPECT_EQ(store.DeleteUser("alice"), 0);
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_THAT(store.getFingerNames("bob"), Optional(ElementsAre("thumb")));
    EXPECT_EQ(store.DeleteAllPerson(), 0);
    EXPECT_EQ(store.getFingerNames("bob"), std::nullopt);
}

TEST_F(StoreFixture, MissingFileOrTableListsNothing)
{
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "templates.db"));  // reading creates no file
    Sql("CREATE TABLE other(x)");
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_EQ(store.GetFingerTemplates("alice"), std::nullopt);
    EXPECT_NE(store.DeleteUser("alice"), 0);
}

TEST_F(StoreFixture, AFailedSaveKeepsTheOldRecord)
{
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), 0);
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON t_template BEGIN SELECT RAISE(ABORT, 'disk says no'); END");

    EXPECT_NE(store.SavePerson("alice", "thumb", RecordOf(2)), 0);
    EXPECT_THAT(store.GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(1))));
}

TEST_F(StoreFixture, BadRowsAreSkippedBesideGoodOnesInBothListings)
{
    store.SavePerson("alice", "thumb", RecordOf(1));
    // Rows no enrolment of this service writes: an empty and a forging name, and templates
    // of the wrong size or kind.
    Sql("INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES"
        "('alice', '', zeroblob(512)), ('alice', 'short', x'0102'), ('alice', 'text', printf('%.512c', 'x')),"
        "('alice', 'evil' || char(10) || 'line', zeroblob(512))");
    store.SavePerson("alice", "index", RecordOf(2));

    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
    EXPECT_THAT(store.GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(1), RecordOf(2))));

    Sql("DELETE FROM t_template WHERE FingerName IN ('thumb', 'index')");
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);  // only bad rows: no fingers
    EXPECT_EQ(store.GetFingerTemplates("alice"), std::nullopt);
}

TEST_F(StoreFixture, AUserHasAtMostTheFingersAllowed)
{
    DBHelper capped{dir / "templates.db", std::chrono::milliseconds(2000), 2};
    EXPECT_TRUE(capped.HasRoomFor("alice", "thumb"));  // no store yet
    ASSERT_EQ(capped.SavePerson("alice", "thumb", RecordOf(1)), 0);
    ASSERT_EQ(capped.SavePerson("alice", "index", RecordOf(2)), 0);
    ASSERT_EQ(capped.SavePerson("bob", "thumb", RecordOf(3)), 0);  // each user has his own

    EXPECT_FALSE(capped.HasRoomFor("alice", "ring"));
    EXPECT_EQ(capped.SavePerson("alice", "ring", RecordOf(4)), fpservice::kFingerCapReached);
    EXPECT_TRUE(capped.HasRoomFor("alice", "thumb"));  // a name it has is replaced
    EXPECT_EQ(capped.SavePerson("alice", "thumb", RecordOf(5)), 0);
    EXPECT_THAT(capped.GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2), RecordOf(5))));

    ASSERT_EQ(capped.DeleteFinger("alice", "index"), 0);
    EXPECT_EQ(capped.SavePerson("alice", "ring", RecordOf(4)), 0);
    EXPECT_THAT(capped.getFingerNames("alice"), Optional(ElementsAre("thumb", "ring")));
}

TEST_F(StoreFixture, ALockedDatabaseIsWaitedForWithinTheBusyTimeOut)
{
    store.SavePerson("alice", "thumb", RecordOf(1));
    sqlite3 *locker = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "templates.db").c_str(), &locker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    auto save = std::async(std::launch::async, [&] { return store.SavePerson("alice", "index", RecordOf(2)); });
    auto list = std::async(std::launch::async, [&] { return store.getFingerNames("alice"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(locker);

    EXPECT_EQ(save.get(), 0);
    EXPECT_TRUE(list.get().has_value());
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
}

TEST_F(StoreFixture, ALockHeldPastTheBusyTimeOutFailsTheOperation)
{
    DBHelper impatient{dir / "templates.db", std::chrono::milliseconds(50)};
    impatient.SavePerson("alice", "thumb", RecordOf(1));
    sqlite3 *locker = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "templates.db").c_str(), &locker), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(impatient.SavePerson("alice", "index", RecordOf(2)), SQLITE_BUSY);
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);
    EXPECT_THAT(impatient.getFingerNames("alice"), Optional(ElementsAre("thumb")));
}

}  // namespace
