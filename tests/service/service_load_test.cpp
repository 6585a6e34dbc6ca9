// Many callers at once, and a service killed in the middle of enrolments.
#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>

#include <atomic>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "service_fixture.h"

namespace bustest {
namespace {

// 20 clients with 25 rounds of two calls make 1000 calls, running beside 8 enrolments of three
// placements each.
constexpr int kClients = 20;
constexpr int kRoundsPerClient = 25;
constexpr int kEnrolments = 8;

class ServiceLoad : public ServiceFixture {};

TEST_F(ServiceLoad, ListsAndDeletesDuringEnrolmentsLoseNothingAndAnswerRight) {
    // Each client's user gets one finger before the threads start, so the right answer to its
    // lists is the same throughout the test.
    Peer root(bus);
    for (int client = 0; client < kClients; ++client)
        ASSERT_EQ(EnrollGood(root, "u" + std::to_string(client), "a", 1).code, 0);

    // Each thread has a connection of its own, opened here on the main thread, so no Peer is
    // shared between threads.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int client = 0; client < kClients; ++client) peers.push_back(std::make_unique<Peer>(bus));

    std::atomic<int> wrongAnswers = 0;
    std::vector<std::thread> callers;
    for (int client = 0; client < kClients; ++client) {
        // `client` is captured by value because the loop goes on changing it. The rest is captured
        // by reference, which holds because the threads are joined before those variables go out
        // of scope.
        callers.emplace_back([&, client] {
            Peer &peer = *peers[client];
            const std::string user = "u" + std::to_string(client);
            for (int round = 0; round < kRoundsPerClient; ++round) {
                // A failed call doesn't give the expected text either, so it counts as wrong too.
                // Threads count instead of asserting, and the main thread checks the sum.
                if (peer.Call("listfingers", "('" + user + "',)").value != "(['a'],)") ++wrongAnswers;
                // No finger is called 'none', so the delete must be answered as a success and
                // leave 'a' in place.
                if (!peer.Call("deleteFingerByName", "('" + user + "', 'none')").ok) ++wrongAnswers;
            }
        });
    }
    // Results are summed, not asserted: leaving the test here with threads still running would
    // destroy joinable threads and end the whole program.
    int enrolled = 0;
    for (int finger = 0; finger < kEnrolments; ++finger)
        enrolled += EnrollGood(root, "alice", "f" + std::to_string(finger), 1).code == 0;
    // The counter is final only after the joins.
    for (std::thread &caller : callers) caller.join();

    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(enrolled, kEnrolments);
    // The eight enrolments used the same finger id under different names, so the store must keep
    // them apart by name and list them in the order of enrolment.
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'],)");
    for (int client = 0; client < kClients; ++client)
        EXPECT_EQ(root.Call("listfingers", "('u" + std::to_string(client) + "',)").value, "(['a'],)");
}

TEST_F(ServiceLoad, AServiceKilledDuringAnEnrolmentKeepsTheStore) {
    {
        Peer root(bus);
        ASSERT_EQ(EnrollGood(root, "alice", "thumb", 1).code, 0);
        // One placement where an enrolment needs three: it starts, reports progress and then
        // waits, so the kill is sure to come before its end.
        Place({"2 60"});
        ASSERT_TRUE(root.Call("enroll", "('alice', 'index')").ok);
        ASSERT_EQ(NextStatus(root, "enrollStatusChanged", "alice").code, 2);
        // SIGKILL can't be caught, so the service gets no chance to tidy up.
        service->Signal(SIGKILL);
        // Waits for the end of the old process, so that the restarted one doesn't meet it at the
        // store or on the bus.
        ASSERT_TRUE(service->Wait().has_value());
    }
    StartService();
    Peer root(bus);
    // The unfinished 'index' must have left no trace, and the finger stored before must still
    // verify below.
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, "(['thumb'],)");
    Place({"1 50"});
    ASSERT_TRUE(root.Call("verify", "('alice', 1)").ok);
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "alice"), (Status{"alice", 0, ""}));
}

// What a killed service left in its store, read directly.
struct StoreState {
    // Stays empty when the database can't be opened, so a comparison with "ok" fails in that case
    // as well.
    std::string integrity;
    std::vector<std::string> names;  // of the user, in the order of enrolment
    int wholeRecords = 0;            // of those, the rows whose record has 512 bytes
};

// Opens the store on a connection of its own, past the service. Reading a database whose journal
// was left by a kill makes SQLite roll back the unfinished transaction, so this call can change
// the files it looks at.
StoreState ReadStore(const std::filesystem::path &file, const std::string &user) {
    StoreState state;
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        // The callback runs once per result row and appends. A sound database gives the single row
        // "ok"; a damaged one gives other text.
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void *out, int, char **values, char **) {
                *static_cast<std::string *>(out) += values[0] ? values[0] : "";
                return 0;
            },
            &state.integrity, nullptr);
        // Remains null if the statement can't be prepared, for example without the table. Stepping
        // then yields no row and the names stay empty.
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT FingerName, length(FingerTemplate) FROM t_template WHERE UserID = ?1 ORDER BY ID",
                           -1, &select, nullptr);
        sqlite3_bind_text(select, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW) {
            state.names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)));
            // The comparison adds 1 or 0. A record of another length leaves this count below the
            // number of names, which is how the caller notices it.
            state.wholeRecords += sqlite3_column_int(select, 1) == 512;
        }
        // The statement has to go before the connection, since sqlite3_close refuses to close
        // while one is open.
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return state;
}

class ServiceCrash : public ServiceFixture {
protected:
    // Set in the constructor because SetUp already starts the service. Up to 53 fingers go to one
    // user here, more than the default limit of 10.
    ServiceCrash() { serviceOptions = {"--max-fingers", "100"}; }
};

TEST_F(ServiceCrash, KilledAtRandomMomentsDuringFiftyEnrolmentsTheStoreStaysWhole) {
    constexpr int kEnrolments = 50;
    const unsigned seed = std::random_device()();
    // The seed goes into the report, so a failing run's moments can be drawn again.
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);

    // How long one enrolment takes here, from its call to its outcome, the module open.
    Peer root(bus);
    ASSERT_EQ(EnrollGood(root, "alice", "first", 1), (Status{"alice", 0, ""}));
    const auto start = Clock::now();
    ASSERT_EQ(EnrollGood(root, "alice", "second", 1), (Status{"alice", 0, ""}));
    const auto enrolment = Clock::now() - start;
    // The moments reach to one and a half times the measured duration, so that kills fall before,
    // during and after the save. With 40 ms measured they lie between 0 and 60 ms.
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(enrolment).count() * 3 / 2);

    // The names known to be stored; whatever is in here must survive each later kill.
    std::set<std::string> kept{"first", "second"};
    int stored = 0, notStored = 0, midTransaction = 0;
    for (int i = 0; i < kEnrolments; ++i) {
        SCOPED_TRACE("enrolment " + std::to_string(i) + ", seed " + std::to_string(seed));
        const std::string finger = "f" + std::to_string(i);
        Place({"1 60", "1 60", "1 60"});
        // `root` is connected to the bus, not to the service, so the same peer serves through the
        // restarts. The call is answered before the enrolment ends, which leaves time for the
        // kill.
        ASSERT_TRUE(root.Call("enroll", "('alice', '" + finger + "')").ok);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        service->Signal(SIGKILL);
        ASSERT_TRUE(service->Wait().has_value());
        // A journal left behind: the kill came inside a save, which the next open rolls back.
        midTransaction += std::filesystem::exists(work / "templates.db-journal");
        // Must follow the journal check, because reading here rolls the transaction back and
        // removes the journal.
        const StoreState state = ReadStore(work / "templates.db", "alice");
        ASSERT_EQ(state.integrity, "ok");
        ASSERT_EQ(state.wholeRecords, static_cast<int>(state.names.size())) << "a half-stored record";
        // A set drops duplicates, so a size different from the list's means that a name was stored
        // twice.
        const std::set<std::string> names(state.names.begin(), state.names.end());
        ASSERT_EQ(names.size(), state.names.size()) << "a finger stored twice";
        for (const std::string &name : kept) ASSERT_TRUE(names.count(name)) << name << " was lost";
        // `kept` doesn't hold the new finger yet, so with 2 kept the store must have 3 names if it
        // was saved and 2 if not.
        ASSERT_EQ(names.size(), kept.size() + names.count(finger)) << "a finger nobody enrolled";
        // Both outcomes are right, since the kill may come before or after the save.
        if (names.count(finger)) {
            kept.insert(finger);
            ++stored;
        } else {
            ++notStored;
        }
        StartService();
    }
    RecordProperty("stored", stored);
    RecordProperty("notStored", notStored);
    std::cout << "killed " << kEnrolments << " times within "
              << std::chrono::duration<double, std::milli>(enrolment * 3 / 2).count() << " ms of the call: " << stored
              << " enrolments stored, " << notStored << " not, " << midTransaction << " inside a save\n";
    // Without kills on both sides of the save, the checks above would pass without having tested
    // much.
    EXPECT_GT(stored, 0) << "no kill came after a save: the moments missed the procedure";
    EXPECT_GT(notStored, 0) << "no kill came before a save: the moments missed the procedure";

    const StoreState last = ReadStore(work / "templates.db", "alice");
    // Builds the list as the bus prints it. The size is still 2 for the first name, which gets no
    // comma, giving "(['first', 'second'],)".
    std::string names = "([";
    for (const std::string &name : last.names) names += (names.size() > 2 ? ", '" : "'") + name + "'";
    EXPECT_EQ(root.Call("listfingers", "('alice',)").value, names + "],)");
    Place({"1 50"});
    ASSERT_TRUE(root.Call("verify", "('alice', 1)").ok);
    EXPECT_EQ(NextStatus(root, "verifyStatusChanged", "alice"), (Status{"alice", 0, ""}));
    // After fifty kills the service must still accept a new finger, here with another id.
    EXPECT_EQ(EnrollGood(root, "alice", "after", 2), (Status{"alice", 0, ""}));
}

}  // namespace
}  // namespace bustest
