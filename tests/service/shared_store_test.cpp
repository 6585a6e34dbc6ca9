// What only the shared store has: tables created and versioned on first use, a role
// that may only use its rows, and a server that is silent, stalled or restarted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fake_ports.h"
#include "pgscratch/scratch_schema.h"
#include "postgres_store.h"
#include "store_log.h"
#include "temp_dir.h"

namespace {

using fakes::RecordOf;
using fpservice::PostgresTemplateStore;
using fpservice::PostgresTimes;
using testing::ElementsAre;
using testing::Optional;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous bounds on waits that must end: a loaded machine is slow, a hang is endless.
constexpr auto kSlack = 5s;

class SharedStore : public testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> server = pgscratch::TestServer();
        if (!server) GTEST_SKIP() << pgscratch::kNoServer;
        schema = std::make_unique<pgscratch::ScratchSchema>(*server);
    }

    void Run(const std::string &sql) const { ASSERT_EQ(schema->Run(sql), ""); }

    // The first value of the first row of a query, as text.
    std::string Value(const std::string &sql) const {
        const pgscratch::Connection connection = schema->Connect();
        PGresult *result = PQexec(connection.get(), sql.c_str());
        std::string value = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0
                                ? PQgetvalue(result, 0, 0)
                                : "(failed: " + std::string(PQerrorMessage(connection.get())) + ")";
        PQclear(result);
        return value;
    }

    std::unique_ptr<pgscratch::ScratchSchema> schema;
};

TEST_F(SharedStore, CreatesItsTablesOnFirstUseAndRecordsTheirVersionOnce) {
    const PostgresTemplateStore store(schema->ConnectionString());
    EXPECT_EQ(Value("SELECT to_regclass('fp_template') IS NULL"), "t");
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_EQ(Value("SELECT string_agg(version::text, ',' ORDER BY version) FROM fp_schema_version"), "1,2");

    // Another machine finds them made.
    const PostgresTemplateStore other(schema->ConnectionString());
    ASSERT_EQ(other.SavePerson("alice", "thumb", RecordOf(1)), 0);
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb")));
    EXPECT_EQ(Value("SELECT count(*) FROM fp_schema_version"), "2");
}

TEST_F(SharedStore, TablesOfANewerVersionAreRefusedAndLeftAsTheyAre) {
    ASSERT_EQ(PostgresTemplateStore(schema->ConnectionString()).SavePerson("alice", "thumb", RecordOf(1)), 0);
    Run("INSERT INTO fp_schema_version(version) VALUES (3)");

    const PostgresTemplateStore older(schema->ConnectionString());
    EXPECT_EQ(older.SavePerson("alice", "index", RecordOf(2)), fpservice::kStoreFailed);
    EXPECT_EQ(older.getFingerNames("alice"), std::nullopt);
    EXPECT_EQ(older.DeleteUser("alice"), fpservice::kStoreFailed);
    EXPECT_EQ(Value("SELECT count(*) FROM fp_template"), "1");
}

// Tables of the first version, from before impressions were kept: their fingers verify
// with their one template, and the first service of this version adds the new table.
TEST_F(SharedStore, TablesOfTheFirstVersionAreBroughtUpToDate) {
    Run("CREATE TABLE fp_schema_version (version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());"
        "INSERT INTO fp_schema_version(version) VALUES (1);"
        "CREATE TABLE fp_template (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " user_id text COLLATE \"C\" NOT NULL, finger_name text COLLATE \"C\" NOT NULL,"
        " template bytea NOT NULL, enrolled_at timestamptz NOT NULL DEFAULT now(), UNIQUE (user_id, finger_name));"
        "INSERT INTO fp_template(user_id, finger_name, template) VALUES ('alice', 'thumb', decode(repeat('00', 512), "
        "'hex'))");

    const PostgresTemplateStore store(schema->ConnectionString());
    const auto fingers = store.GetFingers("alice");
    ASSERT_TRUE(fingers);
    ASSERT_EQ(fingers->size(), 1u);
    EXPECT_THAT(fingers->front().AllImpressions(), ElementsAre(fpservice::FeatureRecord{}));
    EXPECT_EQ(Value("SELECT max(version) FROM fp_schema_version"), "2");
    EXPECT_EQ(Value("SELECT count(*) FROM fp_impression"), "0");
}

// The least a service's role needs once the tables exist: its rows, nothing more.
TEST_F(SharedStore, ServesARoleThatMayOnlyReadWriteAndDeleteItsRows) {
    ASSERT_EQ(PostgresTemplateStore(schema->ConnectionString()).getFingerNames("x"), std::nullopt);
    const std::string role = schema->name() + "_service";
    Run("CREATE ROLE " + role + " LOGIN; GRANT USAGE ON SCHEMA " + schema->name() + " TO " + role +
        "; GRANT SELECT, INSERT, DELETE ON fp_template, fp_impression TO " + role +
        "; GRANT SELECT ON fp_schema_version TO " + role);
    struct DropRole {
        const pgscratch::ScratchSchema &schema;
        std::string role;
        ~DropRole() { schema.Run("DROP OWNED BY " + role + "; DROP ROLE " + role); }
    } dropRole{*schema, role};

    const PostgresTemplateStore limited(schema->ConnectionString() + " user=" + role);
    ASSERT_EQ(limited.SavePerson("alice", "thumb", RecordOf(1)), 0);
    ASSERT_EQ(limited.SavePerson("alice", "thumb", RecordOf(2)), 0);
    EXPECT_THAT(limited.GetFingerTemplates("alice"), Optional(ElementsAre(RecordOf(2))));
    EXPECT_TRUE(limited.HasRoomFor("alice", "index"));
    EXPECT_EQ(limited.DeleteUser("alice"), 0);
    EXPECT_EQ(limited.getFingerNames("alice"), std::nullopt);
}

// Lines the stores log while a test listens.
std::vector<std::string> &LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void Listen(const char *line) { LoggedLines().emplace_back(line); }

// Many quiet machines must not take up the server's connections: the server ends an idle
// session, and the store lets its kept connection go before that happens.
TEST_F(SharedStore, AQuietMachineKeepsNoConnection) {
    const std::string name = schema->name();
    const PostgresTimes times{.idleSession = 1s};
    const PostgresTemplateStore store(schema->ConnectionString() + " application_name=" + name, times);
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), 0);
    const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + name + "'";
    EXPECT_EQ(Value(sessions), "1");
    const auto deadline = Clock::now() + times.idleSession + kSlack;
    while (Value(sessions) != "0" && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Value(sessions), "0");

    fpservice::SetStoreLogSink(Listen);
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb")));
    fpservice::SetStoreLogSink(nullptr);
    EXPECT_THAT(LoggedLines(), testing::Not(testing::Contains(testing::HasSubstr("closed a kept connection"))));
}

// A socket that takes connections and never says a word, as a hung server does.
class SilentServer {
public:
    SilentServer() : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(socket_, 8);
        getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(socket_); }
    std::string Connection() const { return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=x user=y"; }

private:
    int socket_;
    int port_ = 0;
};

TEST(SharedStoreServer, ASilentServerIsGivenUpWithinTheConnectTimeOut) {
    const SilentServer server;
    const PostgresTimes times{.connect = 2s};
    const PostgresTemplateStore store(server.Connection(), times);
    const auto start = Clock::now();
    EXPECT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), fpservice::kStoreUnreachable);
    EXPECT_LT(Clock::now() - start, times.connect + kSlack);
}

TEST_F(SharedStore, ABackendThatStopsAnsweringIsGivenUpAndReplaced) {
    const std::string name = schema->name();
    const PostgresTimes times{.operation = 500ms};
    const PostgresTemplateStore store(schema->ConnectionString() + " application_name=" + name, times);
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), 0);
    const pid_t backend =
        std::atoi(Value("SELECT pid FROM pg_stat_activity WHERE application_name = '" + name + "'").c_str());
    ASSERT_GT(backend, 0);
    if (kill(backend, SIGSTOP) != 0) GTEST_SKIP() << "cannot stop the server's process (run as root or its user)";
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{backend};

    const auto start = Clock::now();
    EXPECT_EQ(store.getFingerNames("alice"), std::nullopt);
    EXPECT_LT(Clock::now() - start, times.operation + fpservice::kAnswerGrace + kSlack);
    // The next operation takes a new connection; the stopped one is not kept.
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb")));
}

// A private server of its own, which the test restarts.
class OwnServer {
public:
    OwnServer() {
        std::string output;
        if (Script("start", output)) connection_ = output.substr(0, output.find('\n'));
    }
    ~OwnServer() {
        std::string ignored;
        Script("stop", ignored);
    }
    const std::string &connection() const { return connection_; }
    bool Restart() {
        std::string ignored;
        return Script("restart", ignored);
    }

private:
    bool Script(const char *command, std::string &output) {
        const std::string line = std::string(FP_TEST_POSTGRES_SCRIPT) + " " + command + " " + dir_.path().string();
        FILE *pipe = popen(line.c_str(), "r");
        if (pipe == nullptr) return false;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        return pclose(pipe) == 0;
    }

    testsupport::TempDir dir_;
    std::string connection_;
};

TEST(SharedStoreServer, GoesOnAfterTheServerRestarts) {
    if (!pgscratch::TestServer()) GTEST_SKIP() << pgscratch::kNoServer;
    OwnServer server;
    ASSERT_FALSE(server.connection().empty()) << "scripts/test-postgres could not start a server";
    const PostgresTemplateStore store(server.connection());
    ASSERT_EQ(store.SavePerson("alice", "thumb", RecordOf(1)), 0);

    ASSERT_TRUE(server.Restart());
    // The connection kept from before the restart is closed: the first operation after
    // it connects anew and succeeds.
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb")));
    EXPECT_EQ(store.SavePerson("alice", "index", RecordOf(2)), 0);
    EXPECT_THAT(store.getFingerNames("alice"), Optional(ElementsAre("thumb", "index")));
}

}  // namespace
