#include "template_store.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "service_log.h"

namespace fpservice {

namespace {

constexpr const char *kCreateTable =
    "CREATE TABLE IF NOT EXISTS t_template(ID integer PRIMARY KEY autoincrement, UserID text NOT NULL, "
    "FingerName text NOT NULL, FingerTemplate blob NOT NULL)";

struct ConnectionCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// An open connection, or the SQLite code of the failure.
struct Opened {
    Connection db;
    int error = SQLITE_OK;
};

Opened Open(const std::filesystem::path &file, std::chrono::milliseconds busyTimeout, bool create)
{
    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    Opened opened;
    opened.error = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    opened.db.reset(raw);
    if (opened.error != SQLITE_OK) {
        quorin_log(quorin_log_level_debug, "template store: cannot open %s: %s", file.c_str(),
                   raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened.error));
        opened.db.reset();
        return opened;
    }
    sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
    return opened;
}

void LogFailure(sqlite3 *db, const char *what)
{
    quorin_log(quorin_log_level_debug, "template store: %s failed: %s", what, sqlite3_errmsg(db));
}

// Prepares sql and binds the texts to its parameters in order.
Statement Prepare(sqlite3 *db, const char *sql, std::initializer_list<std::string_view> texts, int &error)
{
    sqlite3_stmt *raw = nullptr;
    error = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (error != SQLITE_OK) {
        LogFailure(db, sql);
        return nullptr;
    }
    int index = 1;
    for (std::string_view text : texts) {
        error = sqlite3_bind_text(raw, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        if (error != SQLITE_OK) return nullptr;
    }
    return statement;
}

// Runs a statement that returns no rows.
int Execute(sqlite3 *db, const char *sql, std::initializer_list<std::string_view> texts = {})
{
    int error = SQLITE_OK;
    Statement statement = Prepare(db, sql, texts, error);
    if (!statement) return error;
    error = sqlite3_step(statement.get());
    if (error != SQLITE_DONE) {
        LogFailure(db, sql);
        return error;
    }
    return SQLITE_OK;
}

template <typename Row, typename ReadRow>
std::optional<std::vector<Row>> SelectColumn(const std::filesystem::path &file,
                                             std::chrono::milliseconds busyTimeout, const char *sql,
                                             std::string_view userId, ReadRow readRow)
{
    Opened opened = Open(file, busyTimeout, false);
    if (!opened.db) return std::nullopt;
    int error = SQLITE_OK;
    Statement statement = Prepare(opened.db.get(), sql, {userId}, error);
    if (!statement) return std::nullopt;
    std::vector<Row> rows;
    while ((error = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::optional<Row> row = readRow(statement.get());
        if (!row) return std::nullopt;
        rows.push_back(std::move(*row));
    }
    if (error != SQLITE_DONE) {
        LogFailure(opened.db.get(), sql);
        return std::nullopt;
    }
    if (rows.empty()) return std::nullopt;
    return rows;
}

}  // namespace

DBHelper::DBHelper(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
    : file_(std::move(file)), busyTimeout_(busyTimeout)
{
}

int DBHelper::SavePerson(std::string_view userId, std::string_view fingerName,
                         const FeatureRecord &record) const
{
    Opened opened = Open(file_, busyTimeout_, true);
    if (!opened.db) return opened.error;
    sqlite3 *db = opened.db.get();

    int error = Execute(db, kCreateTable);
    if (error != SQLITE_OK) return error;
    // One transaction, so that a failed insert never leaves the finger deleted and a
    // reader never sees the user without it. IMMEDIATE takes the write lock at once,
    // where the busy time-out can wait for it.
    error = Execute(db, "BEGIN IMMEDIATE");
    if (error != SQLITE_OK) return error;

    error = Execute(db, "DELETE FROM t_template WHERE UserID = ?1 AND FingerName = ?2", {userId, fingerName});
    if (error == SQLITE_OK) {
        Statement insert =
            Prepare(db, "INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES(?1, ?2, ?3)",
                    {userId, fingerName}, error);
        if (insert) {
            error = sqlite3_bind_blob(insert.get(), 3, record.data(), static_cast<int>(record.size()),
                                      SQLITE_STATIC);
            if (error == SQLITE_OK) {
                error = sqlite3_step(insert.get());
                error = error == SQLITE_DONE ? SQLITE_OK : error;
                if (error != SQLITE_OK) LogFailure(db, "insert");
            }
        }
    }
    if (error == SQLITE_OK) error = Execute(db, "COMMIT");
    if (error != SQLITE_OK) Execute(db, "ROLLBACK");
    return error;
}

int DBHelper::DeleteFinger(std::string_view userId, std::string_view fingerName) const
{
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    return Execute(opened.db.get(), "DELETE FROM t_template WHERE UserID = ?1 AND FingerName = ?2",
                   {userId, fingerName});
}

int DBHelper::DeleteUser(std::string_view userId) const
{
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    return Execute(opened.db.get(), "DELETE FROM t_template WHERE UserID = ?1", {userId});
}

int DBHelper::DeleteAllPerson() const
{
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    return Execute(opened.db.get(), "DELETE FROM t_template");
}

std::optional<std::vector<std::string>> DBHelper::getFingerNames(std::string_view userId) const
{
    return SelectColumn<std::string>(
        file_, busyTimeout_, "SELECT FingerName FROM t_template WHERE UserID = ?1 ORDER BY ID", userId,
        [](sqlite3_stmt *row) -> std::optional<std::string> {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, 0));
            const int length = sqlite3_column_bytes(row, 0);
            if (text == nullptr || length == 0) return std::nullopt;
            return std::string(text, static_cast<std::size_t>(length));
        });
}

std::optional<std::vector<FeatureRecord>> DBHelper::GetFingerTemplates(std::string_view userId) const
{
    return SelectColumn<FeatureRecord>(
        file_, busyTimeout_, "SELECT FingerTemplate FROM t_template WHERE UserID = ?1 ORDER BY ID", userId,
        [](sqlite3_stmt *row) -> std::optional<FeatureRecord> {
            const void *blob = sqlite3_column_blob(row, 0);
            const int length = sqlite3_column_bytes(row, 0);
            // The matcher reads a whole record: a blob of another size is not one of ours.
            if (blob == nullptr || length != static_cast<int>(kFeatureRecordSize)) {
                quorin_log(quorin_log_level_debug, "template store: stored template of %d bytes ignored",
                           length);
                return std::nullopt;
            }
            FeatureRecord record;
            std::memcpy(record.data(), blob, record.size());
            return record;
        });
}

}  // namespace fpservice
