// The template store's behaviour, the same on the machine's SQLite file and on the
// shared PostgreSQL store: each case runs against both.
#include "template_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "fake_ports.h"
#include "sqlite_store.h"
#include "store_backends.h"
#include "temp_dir.h"

namespace {

using fakes::RecordOf;
using fpservice::TemplateStore;
using storetest::StoreBackend;
using testing::ElementsAre;
using testing::Optional;
using namespace std::chrono_literals;

// InsertRow takes a vector and not a record, so that tests can also pass templates of the wrong
// length.
std::vector<std::uint8_t> Bytes(const fpservice::FeatureRecord &record) { return {record.begin(), record.end()}; }

class StoreTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string skip;
        backend = storetest::MakeBackend(GetParam(), dir, skip);
        // The skip returns from SetUp before the missing backend is used, and the test body then
        // does not run, so the cases can use the store without checking it.
        if (!backend) GTEST_SKIP() << skip;
        store = backend->Open();
    }

    // Declared first so that it is destroyed last: the store and the backend are gone before their
    // directory is removed.
    testsupport::TempDir dir;
    std::unique_ptr<StoreBackend> backend;
    std::unique_ptr<TemplateStore> store;
};

TEST_P(StoreTest, SavesListsAndReplacesPerUserAndFingerName) {
    ASSERT_EQ(store->SavePerson("alice", "thumb", RecordOf(1)), 0);
    ASSERT_EQ(store->SavePerson("alice", "index", RecordOf(2)), 0);
    ASSERT_EQ(store->SavePerson("bob", "thumb", RecordOf(3)), 0);
    ASSERT_EQ(store->SavePerson("alice", "thumb", RecordOf(4)), 0);  // replaces alice's thumb

    // Fingers are listed in the order of their latest save, so the replaced thumb moves behind the
    // index finger. Names and templates come in the same order and pair up by position: index with
    // 2, thumb with 4.
    EXPECT_THAT(store->getFingerNames("alice"), Optional(ElementsAre("index", "thumb")));
    EXPECT_THAT(store->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2), RecordOf(4))));
    EXPECT_THAT(store->GetFingerTemplates("bob"), Optional(ElementsAre(RecordOf(3))));
    EXPECT_EQ(store->getFingerNames("Alice"), std::nullopt);  // exact text, case matters
    EXPECT_EQ(store->getFingerNames("nobody"), std::nullopt);
}

TEST_P(StoreTest, QuotesAndSqlInNamesAreStoredAsGiven) {
    // Pasted into a statement, this name would end the string and drop the tables; "$1" in the
    // finger's name looks like a PostgreSQL parameter. The second user's name is the part before
    // the quote, so a name cut short there would touch the wrong rows.
    const std::string user = "o'brien\"; DROP TABLE t_template; DROP TABLE fp_template; --";
    const std::string finger = "it's \"the\" thumb $1 \\";
    ASSERT_EQ(store->SavePerson(user, finger, RecordOf(7)), 0);
    ASSERT_EQ(store->SavePerson("o'brien", "x", RecordOf(8)), 0);

    EXPECT_THAT(store->getFingerNames(user), Optional(ElementsAre(finger)));
    EXPECT_EQ(store->DeleteFinger(user, finger), 0);
    EXPECT_EQ(store->getFingerNames(user), std::nullopt);
    EXPECT_THAT(store->getFingerNames("o'brien"), Optional(ElementsAre("x")));
}

TEST_P(StoreTest, DeletesOnlyWhatTheyName) {
    store->SavePerson("alice", "thumb", RecordOf(1));
    store->SavePerson("alice", "index", RecordOf(2));
    store->SavePerson("bob", "thumb", RecordOf(3));

    // Deleting a finger that is not stored succeeds and changes nothing.
    EXPECT_EQ(store->DeleteFinger("alice", "ring"), 0);
    EXPECT_EQ(store->DeleteFinger("alice", "thumb"), 0);
    EXPECT_THAT(store->getFingerNames("alice"), Optional(ElementsAre("index")));
    EXPECT_EQ(store->DeleteUser("alice"), 0);
    EXPECT_EQ(store->getFingerNames("alice"), std::nullopt);
    EXPECT_THAT(store->getFingerNames("bob"), Optional(ElementsAre("thumb")));
    EXPECT_EQ(store->DeleteAllPerson(), 0);
    EXPECT_EQ(store->getFingerNames("bob"), std::nullopt);
}

TEST_P(StoreTest, KeepsEveryEnrolmentImpressionBesideTheTemplate) {
    const std::vector<fpservice::FeatureRecord> taken = {RecordOf(11), RecordOf(12), RecordOf(13)};
    ASSERT_EQ(store->SaveFinger("alice", "thumb", RecordOf(12), taken), 0);
    ASSERT_EQ(store->SavePerson("alice", "index", RecordOf(2)), 0);  // as enrolled before impressions were kept
    ASSERT_EQ(store->SaveFinger("bob", "thumb", RecordOf(3), std::vector{RecordOf(31)}), 0);

    auto fingers = store->GetFingers("alice");
    ASSERT_TRUE(fingers);
    ASSERT_EQ(fingers->size(), 2u);
    EXPECT_EQ((*fingers)[0].record, RecordOf(12));  // the template is read as it was
    EXPECT_EQ((*fingers)[0].impressions, taken);
    // A finger without stored impressions offers its template as the only one, so callers need no
    // special case for it.
    EXPECT_THAT((*fingers)[1].AllImpressions(), ElementsAre(RecordOf(2)));
    EXPECT_THAT(store->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(12), RecordOf(2))));

    // A new enrolment of the finger replaces its impressions with its own.
    ASSERT_EQ(store->SaveFinger("alice", "thumb", RecordOf(14), std::vector{RecordOf(14), RecordOf(15)}), 0);
    fingers = store->GetFingers("alice");
    ASSERT_TRUE(fingers);
    // The thumb is now second, since saving it again moved it behind the index finger.
    EXPECT_THAT((*fingers)[1].impressions, ElementsAre(RecordOf(14), RecordOf(15)));
    // Two for alice's new thumb and one for bob's. Her index finger has none, and the three of the
    // old thumb are gone.
    EXPECT_EQ(backend->ImpressionRows(), 3);

    // More than are kept: refused whole.
    const std::vector<fpservice::FeatureRecord> tooMany(fpservice::kMostImpressions + 1, RecordOf(9));
    EXPECT_EQ(store->SaveFinger("alice", "thumb", RecordOf(9), tooMany), fpservice::kStoreFailed);
    // The thumb still has the template of the last good save, and its place in the list, so the
    // refused save removed nothing.
    EXPECT_THAT(store->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2), RecordOf(14))));
}

TEST_P(StoreTest, ImpressionsGoWithTheirFingerWhenDeletedOrRenamed) {
    const std::vector<fpservice::FeatureRecord> taken = {RecordOf(11), RecordOf(12), RecordOf(13)};
    // ASSERT_EQ returns from the lambda only, so after a failed save the test goes on to the
    // counts below.
    auto enrol = [&](const std::string &user, const std::string &finger) {
        ASSERT_EQ(store->SaveFinger(user, finger, RecordOf(12), taken), 0);
    };
    enrol("alice", "thumb");
    enrol("alice", "index");
    enrol("bob", "thumb");
    EXPECT_EQ(backend->ImpressionRows(), 9);

    // The rename goes past the store, so the impressions must follow the row without the store's
    // help. The row keeps its place, which is why the finger is still the last one.
    backend->RenameRow("alice", "index", "ring");
    auto fingers = store->GetFingers("alice");
    ASSERT_TRUE(fingers);
    EXPECT_EQ(fingers->back().name, "ring");
    EXPECT_EQ(fingers->back().impressions, taken);

    ASSERT_EQ(store->DeleteFinger("alice", "thumb"), 0);
    // Nine less the three of alice's thumb. Deleting the user then takes the three of the renamed
    // finger as well, which leaves bob's three.
    EXPECT_EQ(backend->ImpressionRows(), 6);
    ASSERT_EQ(store->DeleteUser("alice"), 0);
    EXPECT_EQ(backend->ImpressionRows(), 3);
    // A finger enrolled anew under a deleted name starts without the old impressions.
    ASSERT_EQ(store->SavePerson("alice", "ring", RecordOf(5)), 0);
    fingers = store->GetFingers("alice");
    ASSERT_TRUE(fingers);
    EXPECT_THAT(fingers->front().impressions, testing::IsEmpty());
    ASSERT_EQ(store->DeleteAllPerson(), 0);
    EXPECT_EQ(backend->ImpressionRows(), 0);
}

TEST_P(StoreTest, AFailedSaveKeepsTheOldRecord) {
    ASSERT_EQ(store->SavePerson("alice", "thumb", RecordOf(1)), 0);
    backend->RefuseInserts();

    // Replacing a finger must be all or nothing: a save that had already given up the old row when
    // its insert failed would lose the finger.
    EXPECT_NE(store->SavePerson("alice", "thumb", RecordOf(2)), 0);
    EXPECT_THAT(store->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(1))));
}

TEST_P(StoreTest, RowsTheServiceWouldNotWriteAreNeverListed) {
    store->SavePerson("alice", "thumb", RecordOf(1));
    // Each is refused by the store's tables or skipped by both listings.
    backend->InsertRow("alice", "", Bytes(RecordOf(5)));
    backend->InsertRow("alice", "short", {1, 2});
    backend->InsertRow("alice", "long", std::vector<std::uint8_t>(513, 1));
    backend->InsertRow("alice", "evil\nline", Bytes(RecordOf(6)));
    backend->InsertRow("alice", std::string(256, 'n'), Bytes(RecordOf(7)));
    // Saved after the bad rows, so a listing that stopped at the first of them would miss this
    // finger.
    store->SavePerson("alice", "index", RecordOf(2));

    EXPECT_THAT(store->getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
    // Both listings must skip the same rows, or names and templates would no longer pair up by
    // position.
    EXPECT_THAT(store->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(1), RecordOf(2))));

    store->DeleteFinger("alice", "thumb");
    store->DeleteFinger("alice", "index");
    EXPECT_EQ(store->getFingerNames("alice"), std::nullopt);  // only bad rows: no fingers
    EXPECT_EQ(store->GetFingerTemplates("alice"), std::nullopt);
}

TEST_P(StoreTest, AUserHasAtMostTheFingersAllowed) {
    // A second store object on the same data; the cap belongs to the object and is not stored with
    // the rows.
    const std::unique_ptr<TemplateStore> capped = backend->Open(2);
    EXPECT_TRUE(capped->HasRoomFor("alice", "thumb"));  // nothing stored yet
    ASSERT_EQ(capped->SavePerson("alice", "thumb", RecordOf(1)), 0);
    ASSERT_EQ(capped->SavePerson("alice", "index", RecordOf(2)), 0);
    ASSERT_EQ(capped->SavePerson("bob", "thumb", RecordOf(3)), 0);  // each user has his own

    EXPECT_FALSE(capped->HasRoomFor("alice", "ring"));
    // A save checks the cap itself and does not rely on the caller having asked HasRoomFor first.
    EXPECT_EQ(capped->SavePerson("alice", "ring", RecordOf(4)), fpservice::kFingerCapReached);
    EXPECT_TRUE(capped->HasRoomFor("alice", "thumb"));  // a name it has is replaced
    // A replacement adds no finger, so it must pass even with the user at the cap.
    EXPECT_EQ(capped->SavePerson("alice", "thumb", RecordOf(5)), 0);
    EXPECT_THAT(capped->GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2), RecordOf(5))));

    ASSERT_EQ(capped->DeleteFinger("alice", "index"), 0);
    // The deletion freed a place, so the name refused above is now taken.
    EXPECT_EQ(capped->SavePerson("alice", "ring", RecordOf(4)), 0);
    EXPECT_THAT(capped->getFingerNames("alice"), Optional(ElementsAre("thumb", "ring")));
}

// Machines enrolling the same user at once: the count and the insert of each save see
// the same rows, so that together they never pass the cap.
TEST_P(StoreTest, SavesAtTheSameTimeNeverPassTheFingerCap) {
    constexpr int kMachines = 6;
    constexpr std::size_t kCap = 3;
    store->SavePerson("someone", "else", RecordOf(9));  // the store exists before the race
    std::vector<std::unique_ptr<TemplateStore>> machines;
    for (int machine = 0; machine < kMachines; ++machine) {
        // Each machine gets a store object of its own, as separate computers would have; sharing
        // one could hide the race.
        machines.push_back(backend->Open(kCap));
        machines.back()->HasRoomFor("alice", "f");  // connected, so that the saves start together
    }
    std::latch start(kMachines);
    std::vector<std::future<int>> saves;
    for (int machine = 0; machine < kMachines; ++machine)
        saves.push_back(std::async(std::launch::async, [&, machine] {
            // Each thread waits here until all six have arrived, so that no save is finished
            // before the others begin.
            start.arrive_and_wait();
            return machines[machine]->SavePerson("alice", "f" + std::to_string(machine), RecordOf(machine));
        }));
    int saved = 0, refused = 0;
    for (std::future<int> &save : saves) {
        const int result = save.get();
        // Only these two results are counted, so a save that ended as busy or failed would leave
        // the sums short: of six saves exactly three must succeed and three must meet the cap.
        saved += result == fpservice::kStoreOk;
        refused += result == fpservice::kFingerCapReached;
    }
    EXPECT_EQ(saved, static_cast<int>(kCap));
    EXPECT_EQ(refused, kMachines - static_cast<int>(kCap));
    EXPECT_EQ(store->getFingerNames("alice")->size(), kCap);
}

TEST_P(StoreTest, UserIdsComePageByPageInTheOrderOfTheirBytes) {
    for (const char *user : {"b", "a", "B", "\xC3\xA9", "a2"}) store->SavePerson(user, "thumb", RecordOf(1));
    store->SavePerson("a", "index", RecordOf(2));  // one id however many fingers

    // Byte order puts "B" (0x42) before "a" (0x61) and the two-byte letter (0xC3) last, whatever
    // the database's locale. The empty id comes before all others and so starts the first page.
    EXPECT_THAT(store->UserIdsAfter("", 2), Optional(ElementsAre("B", "a")));
    // A page starts behind the id given, so passing the last id of one page continues without a
    // repeat or a gap.
    EXPECT_THAT(store->UserIdsAfter("a", 2), Optional(ElementsAre("a2", "b")));
    EXPECT_THAT(store->UserIdsAfter("b", 2), Optional(ElementsAre("\xC3\xA9")));
    // Past the last id the list is empty but present; no value at all means that the store could
    // not be read.
    EXPECT_THAT(store->UserIdsAfter("\xC3\xA9", 2), Optional(ElementsAre()));
}

TEST_P(StoreTest, ALockedStoreIsWaitedForWithinTheBusyTimeOut) {
    store->SavePerson("alice", "thumb", RecordOf(1));
    std::unique_ptr<storetest::HeldLock> lock = backend->HoldLock();

    // The async policy matters: a deferred call would run only in get(), after the lock is gone,
    // and would prove nothing.
    auto save = std::async(std::launch::async, [&] { return store->SavePerson("alice", "index", RecordOf(2)); });
    auto list = std::async(std::launch::async, [&] { return store->getFingerNames("alice"); });
    // Well inside the default busy timeout of 2000 ms, so both operations should outlast the lock.
    std::this_thread::sleep_for(300ms);
    lock.reset();

    EXPECT_EQ(save.get(), 0);
    // The listing may run before or after the save, so only its success is certain, not whether it
    // has the index finger.
    EXPECT_TRUE(list.get().has_value());
    EXPECT_THAT(store->getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
}

TEST_P(StoreTest, ALockHeldPastTheBusyTimeOutFailsTheOperationAsBusy) {
    const std::unique_ptr<TemplateStore> impatient = backend->Open(fpservice::kDefaultMaxFingers, 50ms);
    // The lock can be taken only once a save has been made, and this row also shows later that the
    // busy save changed nothing.
    impatient->SavePerson("alice", "thumb", RecordOf(1));
    std::unique_ptr<storetest::HeldLock> lock = backend->HoldLock();

    // The lock is held on this same thread and goes only after the call returns, so the save
    // cannot succeed by luck: its 50 ms must run out.
    EXPECT_EQ(impatient->SavePerson("alice", "index", RecordOf(2)), fpservice::kStoreBusy);
    lock.reset();
    EXPECT_THAT(impatient->getFingerNames("alice"), Optional(ElementsAre("thumb")));
}

TEST_P(StoreTest, AnUnreachableStoreFailsEveryOperationAndListsNothing) {
    const std::unique_ptr<TemplateStore> lost = backend->OpenUnreachable();
    EXPECT_EQ(lost->SavePerson("alice", "thumb", RecordOf(1)), fpservice::kStoreUnreachable);
    EXPECT_EQ(lost->DeleteFinger("alice", "thumb"), fpservice::kStoreUnreachable);
    EXPECT_EQ(lost->DeleteUser("alice"), fpservice::kStoreUnreachable);
    // An unreachable store and a user without fingers look the same to a caller of the listings;
    // only the saves and deletions tell them apart by their result.
    EXPECT_EQ(lost->getFingerNames("alice"), std::nullopt);
    EXPECT_EQ(lost->GetFingerTemplates("alice"), std::nullopt);
    EXPECT_EQ(lost->UserIdsAfter("", 10), std::nullopt);
    EXPECT_TRUE(lost->HasRoomFor("alice", "thumb"));  // the save reports the failure
}

// The parameter is both the name that MakeBackend looks up and the ending of the test's name,
// which GoogleTest allows only letters, digits and underscores in.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(storetest::kSqlite, storetest::kPostgres),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

// What only the machine's file has: a file and a table that may be missing, and values
// of any type in its columns.
struct SqliteStoreTest : testing::Test {
    // Must stay above the store, whose path is built from it.
    testsupport::TempDir dir;
    fpservice::DBHelper store{dir / "templates.db", 2000ms};

    // Runs SQL on a connection of its own, as another process would.
    void Sql(const char *sql) {
        sqlite3 *db = nullptr;
        // Opening creates the file when it is missing, so this is also how a test gets a file that
        // the store did not write.
        ASSERT_EQ(sqlite3_open((dir / "templates.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(SqliteStoreTest, MissingFileOrTableListsNothing) {
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / "templates.db"));  // reading creates no file
    // The file now exists but has no table of templates, and the listings must treat that like a
    // missing file.
    Sql("CREATE TABLE other(x)");
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_EQ(store.GetFingerTemplates("alice"), std::nullopt);
    EXPECT_EQ(store.UserIdsAfter("", 10), std::nullopt);
    // Deleting a finger that is not there succeeds, but deleting where there is no table is
    // reported as a failure.
    EXPECT_NE(store.DeleteUser("alice"), 0);
}

// A file written before impressions were kept: its fingers list with their one template,
// and the first save adds the new table beside the old one, which keeps its form.
TEST_F(SqliteStoreTest, AnOlderFileIsReadAndBroughtUpToDate) {
    // The template has the full 512 bytes, all zero, so it passes the length check and reads back
    // equal to an empty FeatureRecord.
    Sql("CREATE TABLE t_template(ID integer PRIMARY KEY autoincrement, UserID text NOT NULL, "
        "FingerName text NOT NULL, FingerTemplate blob NOT NULL);"
        "INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES('alice', 'thumb', zeroblob(512))");
    auto fingers = store.GetFingers("alice");
    ASSERT_TRUE(fingers);
    ASSERT_EQ(fingers->size(), 1u);
    EXPECT_THAT(fingers->front().AllImpressions(), ElementsAre(fpservice::FeatureRecord{}));

    ASSERT_EQ(store.SaveFinger("alice", "index", RecordOf(2), std::vector{RecordOf(21), RecordOf(22)}), 0);
    fingers = store.GetFingers("alice");
    ASSERT_TRUE(fingers);
    ASSERT_EQ(fingers->size(), 2u);
    // Adding the new table gives the old finger no impressions; it goes on with its template
    // alone.
    EXPECT_THAT(fingers->front().impressions, testing::IsEmpty());
    EXPECT_THAT(fingers->back().impressions, ElementsAre(RecordOf(21), RecordOf(22)));

    // A file of a later version is not written to.
    Sql("PRAGMA user_version = 99");
    EXPECT_EQ(store.SavePerson("alice", "ring", RecordOf(3)), fpservice::kStoreFailed);
    // Reading still works at the higher version; only the save is refused, and it leaves the rows
    // as they were.
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
}

TEST_F(SqliteStoreTest, ATemplateStoredAsTextIsSkipped) {
    store.SavePerson("alice", "thumb", RecordOf(1));
    // The printf repeats "x" 512 times, which gives text of exactly a record's length, so only the
    // type of the value can be the reason to skip the row.
    Sql("INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES('alice', 'text', printf('%.512c', 'x'))");
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb")));
}

}  // namespace
