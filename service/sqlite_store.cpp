#include "sqlite_store.h"

#include <sqlite3.h>

#include <memory>

#include "store_log.h"

namespace fpservice {

static_assert(kStoreOk == SQLITE_OK && kStoreFailed == SQLITE_ERROR && kStoreBusy == SQLITE_BUSY &&
              kStoreUnreachable == SQLITE_CANTOPEN && kFingerCapReached == SQLITE_CONSTRAINT);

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
        StoreLog("template store: cannot open %s: %s", file.c_str(),
                 raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened.error));
        opened.db.reset();
        return opened;
    }
    sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
    return opened;
}

void LogFailure(sqlite3 *db, const char *what)
{
    StoreLog("template store: %s failed: %s", what, sqlite3_errmsg(db));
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

// How many fingers the user has under other names than fingerName.
constexpr const char *kCountOtherFingers =
    "SELECT COUNT(*) FROM t_template WHERE UserID = ?1 AND FingerName <> ?2";

std::optional<sqlite3_int64> CountOtherFingers(sqlite3 *db, std::string_view userId, std::string_view fingerName)
{
    int error = SQLITE_OK;
    Statement count = Prepare(db, kCountOtherFingers, {userId, fingerName}, error);
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(count.get(), 0);
}

}  // namespace

DBHelper::DBHelper(std::filesystem::path file, std::chrono::milliseconds busyTimeout, std::size_t maxFingers)
    : file_(std::move(file)), busyTimeout_(busyTimeout), maxFingers_(maxFingers)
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

    // Counted inside the transaction, so that the check and the insert see the same rows.
    const std::optional<sqlite3_int64> others = CountOtherFingers(db, userId, fingerName);
    if (!others) {
        LogFailure(db, kCountOtherFingers);
        error = SQLITE_ERROR;
    } else {
        error = CheckFingerCap(*others, maxFingers_);
    }
    if (error == SQLITE_OK)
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

bool DBHelper::HasRoomFor(std::string_view userId, std::string_view fingerName) const
{
    Opened opened = Open(file_, busyTimeout_, false);
    // Without a store or its table the user has no fingers yet.
    if (!opened.db) return maxFingers_ > 0;
    const std::optional<sqlite3_int64> others = CountOtherFingers(opened.db.get(), userId, fingerName);
    return static_cast<std::size_t>(others.value_or(0)) < maxFingers_;
}

std::optional<std::vector<StoredFinger>> DBHelper::GetFingers(std::string_view userId) const
{
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return std::nullopt;
    constexpr const char *kSelect =
        "SELECT ID, FingerName, FingerTemplate FROM t_template WHERE UserID = ?1 ORDER BY ID LIMIT ?2";
    int error = SQLITE_OK;
    Statement statement = Prepare(opened.db.get(), kSelect, {userId}, error);
    if (!statement) return std::nullopt;
    sqlite3_stmt *row = statement.get();
    sqlite3_bind_int64(row, 2, static_cast<sqlite3_int64>(kMostFingersListed));
    std::vector<StoredFinger> fingers;
    while ((error = sqlite3_step(row)) == SQLITE_ROW) {
        // The type is read before the value, which a conversion would change.
        const bool isBlob = sqlite3_column_type(row, 2) == SQLITE_BLOB;
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(row, 1));
        const std::string_view nameText =
            name ? std::string_view(name, static_cast<std::size_t>(sqlite3_column_bytes(row, 1))) : std::string_view();
        const auto *blob = static_cast<const std::uint8_t *>(sqlite3_column_blob(row, 2));
        const std::span<const std::uint8_t> bytes(blob, blob ? static_cast<std::size_t>(sqlite3_column_bytes(row, 2)) : 0);
        if (std::optional<StoredFinger> finger = UsableFinger(sqlite3_column_int64(row, 0), nameText, isBlob, bytes))
            fingers.push_back(std::move(*finger));
    }
    if (error != SQLITE_DONE) {
        LogFailure(opened.db.get(), kSelect);
        return std::nullopt;
    }
    return fingers;
}

std::optional<std::vector<std::string>> DBHelper::UserIdsAfter(std::string_view after, std::size_t most) const
{
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return std::nullopt;
    // Text compares as bytes (the BINARY collation), the order the shared store uses too.
    constexpr const char *kSelect =
        "SELECT DISTINCT UserID FROM t_template WHERE UserID > ?1 ORDER BY UserID LIMIT ?2";
    int error = SQLITE_OK;
    Statement statement = Prepare(opened.db.get(), kSelect, {after}, error);
    if (!statement) return std::nullopt;
    sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(most));
    std::vector<std::string> ids;
    while ((error = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0));
        ids.emplace_back(id ? id : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    }
    if (error != SQLITE_DONE) {
        LogFailure(opened.db.get(), kSelect);
        return std::nullopt;
    }
    return ids;
}

}  // namespace fpservice
