/*
 * Lets the same store tests run against SQLite in a file and PostgreSQL in a scratch schema.
 * MakeBackend picks the backend by name, and Open() then makes the store under test. The other
 * operations go round that store with SQL on connections of their own, to plant or rename rows,
 * count them, refuse inserts or hold a lock. Their statements name tables that are not created
 * here, so the tables must exist by then. A refused insert comes back as false and a failed count
 * as -1, while a failed rename, trigger or lock throws.
 */
#include "store_backends.h"

#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace storetest {

namespace {

class SqliteBackend : public StoreBackend {
public:
    // Just the paths are copied. The directory stays the caller's and must last as long as this
    // backend.
    explicit SqliteBackend(const testsupport::TempDir &dir) : file_(dir / "templates.db"), dir_(dir.path()) {}

    // Stores opened by repeated calls share one file and so see the same rows. DBHelper takes the
    // wait before the limit, the reverse of the order here.
    std::unique_ptr<fpservice::TemplateStore> Open(std::size_t maxFingers, std::chrono::milliseconds busy) override {
        return std::make_unique<fpservice::DBHelper>(file_, busy, maxFingers);
    }
    // Nothing here makes the directory "missing", and SQLite creates a database file but not its
    // parent directory, so the open fails.
    std::unique_ptr<fpservice::TemplateStore> OpenUnreachable() override {
        return std::make_unique<fpservice::DBHelper>(dir_ / "missing" / "templates.db");
    }
    bool InsertRow(const std::string &user, const std::string &finger,
                   const std::vector<std::uint8_t> &templateBytes) override {
        Database db(file_);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db.get(), "INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES(?1, ?2, ?3)",
                           -1, &insert, nullptr);
        // SQLite numbers parameters from 1. The lengths are passed explicitly, so a zero byte does
        // not cut a value short.
        sqlite3_bind_text(insert, 1, user.data(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, finger.data(), static_cast<int>(finger.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, templateBytes.data(), static_cast<int>(templateBytes.size()), SQLITE_TRANSIENT);
        // An INSERT yields no rows, so success is SQLITE_DONE; a broken constraint or a trigger's
        // abort gives another code and thus false.
        const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
        // This has to come before db goes out of scope, because sqlite3_close refuses to close a
        // connection that still has statements.
        sqlite3_finalize(insert);
        return inserted;
    }
    void RenameRow(const std::string &user, const std::string &from, const std::string &to) override {
        Database db(file_);
        sqlite3_stmt *update = nullptr;
        sqlite3_prepare_v2(db.get(), "UPDATE t_template SET FingerName = ?3 WHERE UserID = ?1 AND FingerName = ?2", -1,
                           &update, nullptr);
        // The counter rises before use, so user binds to ?1, from to ?2 and to to ?3, matching the
        // numbers in the statement.
        for (int i = 0; const std::string *text : {&user, &from, &to})
            sqlite3_bind_text(update, ++i, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        // An UPDATE that matches no row also ends in SQLITE_DONE, so the exception means a failed
        // statement, not an absent finger.
        const bool renamed = sqlite3_step(update) == SQLITE_DONE;
        sqlite3_finalize(update);
        if (!renamed) throw std::runtime_error("rename failed");
    }
    std::int64_t ImpressionRows() override {
        Database db(file_);
        sqlite3_stmt *count = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM t_template_impression", -1, &count, nullptr);
        // If the table does not exist, the prepare leaves a null statement, the step fails and the
        // result is -1, which no real count can be.
        const std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        return rows;
    }
    void RefuseInserts() override {
        // The trigger is stored in the database file, so it outlasts this temporary connection and
        // also stops inserts made by the store.
        Database(file_).Exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON t_template BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    }
    std::unique_ptr<HeldLock> HoldLock() override {
        struct Exclusive : HeldLock {
            // The open transaction is the lock: other connections cannot write until this object
            // is destroyed. The destructor's body runs before db is closed, so the COMMIT still
            // has its connection.
            explicit Exclusive(const std::filesystem::path &file) : db(file) { db.Exec("BEGIN EXCLUSIVE"); }
            ~Exclusive() override { db.Exec("COMMIT"); }
            Database db;
        };
        return std::make_unique<Exclusive>(file_);
    }

private:
    // A connection of its own, as another process would have.
    class Database {
    public:
        explicit Database(const std::filesystem::path &file) {
            if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
        }
        ~Database() { sqlite3_close(db_); }
        sqlite3 *get() const { return db_; }
        void Exec(const char *sql) const {
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
        }

    private:
        sqlite3 *db_ = nullptr;
    };

    std::filesystem::path file_;
    std::filesystem::path dir_;
};

// A TCP port of this machine on which nothing listens.
int ClosedPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 asks the system for a free port, which getsockname then reads back. As listen is not
    // called and the socket is closed, a connection there is refused at once instead of timing
    // out.
    bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

class PostgresBackend : public StoreBackend {
public:
    explicit PostgresBackend(const std::string &server) : schema_(server) {}

    // The wait becomes the lock wait; the other times keep their defaults.
    std::unique_ptr<fpservice::TemplateStore> Open(std::size_t maxFingers, std::chrono::milliseconds busy) override {
        return std::make_unique<fpservice::PostgresTemplateStore>(
            schema_.ConnectionString(), fpservice::PostgresTimes{.lockWait = busy}, maxFingers);
    }
    std::unique_ptr<fpservice::TemplateStore> OpenUnreachable() override {
        return std::make_unique<fpservice::PostgresTemplateStore>(
            "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=fingerprints user=fpservice");
    }
    bool InsertRow(const std::string &user, const std::string &finger,
                   const std::vector<std::uint8_t> &templateBytes) override {
        const char *values[] = {user.c_str(), finger.c_str(), reinterpret_cast<const char *>(templateBytes.data())};
        const int lengths[] = {static_cast<int>(user.size()), static_cast<int>(finger.size()),
                               static_cast<int>(templateBytes.size())};
        // Binary format makes the server use the lengths, so a template may contain zero bytes.
        // The null type list leaves the server to infer text and bytea from the columns.
        const int binary[] = {1, 1, 1};
        const pgscratch::Connection connection = schema_.Connect();
        PGresult *result =
            PQexecParams(connection.get(), "INSERT INTO fp_template(user_id, finger_name, template) VALUES($1, $2, $3)",
                         3, nullptr, values, lengths, binary, 0);
        const bool inserted = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return inserted;
    }
    void RenameRow(const std::string &user, const std::string &from, const std::string &to) override {
        const char *values[] = {user.c_str(), from.c_str(), to.c_str()};
        const pgscratch::Connection connection = schema_.Connect();
        // Here the parameters go as text, which libpq reads up to the terminating zero, so neither
        // lengths nor formats are needed.
        PGresult *result = PQexecParams(
            connection.get(), "UPDATE fp_template SET finger_name = $3 WHERE user_id = $1 AND finger_name = $2", 3,
            nullptr, values, nullptr, nullptr, 0);
        const bool renamed = PQresultStatus(result) == PGRES_COMMAND_OK;
        // Cleared before the throw, which would otherwise leak the result.
        PQclear(result);
        if (!renamed) throw std::runtime_error("rename failed");
    }
    std::int64_t ImpressionRows() override {
        const pgscratch::Connection connection = schema_.Connect();
        PGresult *result = PQexec(connection.get(), "SELECT count(*) FROM fp_impression");
        // PQexec returns values as text, so the count has to be parsed.
        const std::int64_t rows =
            PQresultStatus(result) == PGRES_TUPLES_OK ? std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10) : -1;
        PQclear(result);
        return rows;
    }
    void RefuseInserts() override {
        // RAISE without a level is an exception, so the insert fails before the function would
        // have to return a row.
        Run("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE 'disk says no'; END$$;"
            "CREATE TRIGGER refuse BEFORE INSERT ON fp_template FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    std::unique_ptr<HeldLock> HoldLock() override {
        struct Exclusive : HeldLock {
            explicit Exclusive(pgscratch::Connection own) : connection(std::move(own)) {
                // LOCK TABLE needs a transaction block, hence the BEGIN. PQexec returns the result
                // of the last command, so the status checked is that of the lock. This mode
                // conflicts even with a plain SELECT, so readers wait too.
                PGresult *locked = PQexec(connection.get(), "BEGIN; LOCK TABLE fp_template IN ACCESS EXCLUSIVE MODE");
                const bool held = PQresultStatus(locked) == PGRES_COMMAND_OK;
                PQclear(locked);
                if (!held) throw std::runtime_error(PQerrorMessage(connection.get()));
            }
            ~Exclusive() override { PQclear(PQexec(connection.get(), "COMMIT")); }
            pgscratch::Connection connection;
        };
        return std::make_unique<Exclusive>(schema_.Connect());
    }

private:
    void Run(const std::string &sql) const {
        // An empty string from the schema means success; other text is the error and becomes the
        // exception.
        if (std::string problem = schema_.Run(sql); !problem.empty()) throw std::runtime_error(problem);
    }

    pgscratch::ScratchSchema schema_;
};

}  // namespace

// A null result comes with the reason in skip, for the caller to skip the test. SQLite needs no
// server and leaves skip untouched; a name other than kSqlite selects PostgreSQL.
std::unique_ptr<StoreBackend> MakeBackend(const std::string &name, const testsupport::TempDir &dir, std::string &skip) {
    if (name == kSqlite) return std::make_unique<SqliteBackend>(dir);
    const std::optional<std::string> server = pgscratch::TestServer();
    if (!server) {
        skip = pgscratch::kNoServer;
        return nullptr;
    }
    return std::make_unique<PostgresBackend>(*server);
}

}  // namespace storetest
