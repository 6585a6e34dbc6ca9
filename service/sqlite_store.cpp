/*
 * Keeps fingers in one SQLite file: a row of t_template for each finger and its impressions in a
 * second table. Every operation opens its own connection and closes it on return, so a DBHelper
 * holds only the path, the busy time-out and the finger cap. SaveFinger alone may create the file
 * and bring its tables up to date, and it replaces a finger in a single write transaction. The
 * other operations need an existing file. Writes report SQLite codes, while the listings return
 * nullopt on failure.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <iterator>
#include <memory>

#include "store_log.h"

namespace fpservice {

// The methods below return SQLite's codes as store codes without translating them, which holds
// only while the numbers agree.
static_assert(kStoreOk == SQLITE_OK && kStoreFailed == SQLITE_ERROR && kStoreBusy == SQLITE_BUSY &&
              kStoreUnreachable == SQLITE_CANTOPEN && kFingerCapReached == SQLITE_CONSTRAINT);

namespace {

// Nothing in the table makes a user and finger name unique; SaveFinger keeps one row for the pair
// by deleting before it inserts.
constexpr const char *kCreateTable =
    "CREATE TABLE IF NOT EXISTS t_template(ID integer PRIMARY KEY autoincrement, UserID text NOT NULL, "
    "FingerName text NOT NULL, FingerTemplate blob NOT NULL)";

// Later tables stand beside t_template, which keeps its form for the tools that read it.
// The file's user_version counts the steps it has had. The impressions hang on the
// template's row id, which autoincrement never hands out twice, and a trigger takes
// them away with the row, whoever deletes it.
struct SchemaStep {
    int version;
    const char *sql;
};
// Steps stand in rising order of version. The SQL of each must also set user_version to its own
// number, or the step would run again at the next save.
constexpr SchemaStep kSteps[] = {
    {1,
     "CREATE TABLE IF NOT EXISTS t_template_impression(TemplateID integer NOT NULL, "
     "Number integer NOT NULL CHECK (Number BETWEEN 1 AND 8), FingerTemplate blob NOT NULL, "
     "PRIMARY KEY (TemplateID, Number));"
     "CREATE TRIGGER IF NOT EXISTS t_template_impression_delete AFTER DELETE ON t_template "
     "BEGIN DELETE FROM t_template_impression WHERE TemplateID = old.ID; END;"
     "PRAGMA user_version = 1"},
};
// Taken from the last row, so adding a step raises the version this code accepts.
constexpr int kFileVersion = kSteps[std::size(kSteps) - 1].version;
static_assert(kMostImpressions == 8, "the check of t_template_impression above");

struct ConnectionCloser {
    // sqlite3_close refuses while a statement is still open, so statements must go first.
    // Declaring them after the connection ensures that, since locals are destroyed in reverse
    // order.
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// An open connection, or the SQLite code of the failure.
struct Opened {
    // Null whenever error is set, so callers test this alone.
    Connection db;
    int error = SQLITE_OK;
};

Opened Open(const std::filesystem::path &file, std::chrono::milliseconds busyTimeout, bool create) {
    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    Opened opened;
    opened.error = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // SQLite usually hands back a handle even when the open fails, and it has to be closed; it is
    // therefore owned before the result is examined.
    opened.db.reset(raw);
    if (opened.error != SQLITE_OK) {
        // The message belongs to the handle and is read before the handle closes. With no handle
        // at all, the text comes from the code.
        StoreLog("template store: cannot open %s: %s", file.c_str(),
                 raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened.error));
        opened.db.reset();
        return opened;
    }
    // Lets a statement wait this long for another connection's lock before it fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(raw, static_cast<int>(busyTimeout.count()));
    return opened;
}

void LogFailure(sqlite3 *db, const char *what) { StoreLog("template store: %s failed: %s", what, sqlite3_errmsg(db)); }

// Prepares sql and binds the texts to its parameters in order.
Statement Prepare(sqlite3 *db, const char *sql, std::initializer_list<std::string_view> texts, int &error) {
    sqlite3_stmt *raw = nullptr;
    error = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    // On failure raw is null and the owner stays empty.
    Statement statement(raw);
    if (error != SQLITE_OK) {
        LogFailure(db, sql);
        return nullptr;
    }
    int index = 1;
    for (std::string_view text : texts) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the views need not outlive this call.
        // The length is passed because a view has no terminating NUL, and parameters count from 1.
        error = sqlite3_bind_text(raw, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        if (error != SQLITE_OK) return nullptr;
    }
    return statement;
}

// Runs a statement that returns no rows.
int Execute(sqlite3 *db, const char *sql, std::initializer_list<std::string_view> texts = {}) {
    int error = SQLITE_OK;
    Statement statement = Prepare(db, sql, texts, error);
    if (!statement) return error;
    error = sqlite3_step(statement.get());
    // A returned row counts as a failure too, so only statements without results belong here.
    if (error != SQLITE_DONE) {
        LogFailure(db, sql);
        return error;
    }
    return SQLITE_OK;
}

// A file that never had a version set reports 0, which is different from nullopt, the failure to
// read it.
std::optional<int> FileVersion(sqlite3 *db) {
    int error = SQLITE_OK;
    Statement version = Prepare(db, "PRAGMA user_version", {}, error);
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
        LogFailure(db, "reading the file's version");
        return std::nullopt;
    }
    return sqlite3_column_int(version.get(), 0);
}

// Brings the file's tables up to date, inside the caller's write transaction.
int Upgrade(sqlite3 *db) {
    const std::optional<int> version = FileVersion(db);
    if (!version) return SQLITE_ERROR;
    // Tables from a newer service may follow rules unknown here, so the save is refused before it
    // changes a finger.
    if (*version > kFileVersion) {
        StoreLog("template store: the file's tables are of version %d, newer than this service's %d", *version,
                 kFileVersion);
        return SQLITE_ERROR;
    }
    for (const SchemaStep &step : kSteps) {
        // At version 0 the first step runs; at version 1 it is skipped.
        if (step.version <= *version) continue;
        // sqlite3_exec runs all the statements of the string, where Prepare would compile only the
        // first. The version number is part of the transaction, so a rollback takes it back
        // together with the tables.
        if (sqlite3_exec(db, step.sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            LogFailure(db, "bringing the file's tables up to date");
            return sqlite3_errcode(db);
        }
    }
    return SQLITE_OK;
}

int InsertImpressions(sqlite3 *db, sqlite3_int64 templateId, std::span<const FeatureRecord> impressions) {
    for (std::size_t n = 0; n < impressions.size(); ++n) {
        int error = SQLITE_OK;
        Statement insert = Prepare(
            db, "INSERT INTO t_template_impression(TemplateID, Number, FingerTemplate) VALUES(?1, ?2, ?3)", {}, error);
        if (!insert) return error;
        sqlite3_bind_int64(insert.get(), 1, templateId);
        // Numbers start at 1, as the table's check demands: three impressions are stored as 1, 2
        // and 3.
        sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(n + 1));
        // SQLITE_STATIC avoids a copy; the record outlives the statement, which is finalized at
        // the end of each round.
        sqlite3_bind_blob(insert.get(), 3, impressions[n].data(), static_cast<int>(impressions[n].size()),
                          SQLITE_STATIC);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) {
            LogFailure(db, "inserting an impression");
            return sqlite3_errcode(db);
        }
    }
    return SQLITE_OK;
}

// The returned bytes belong to SQLite and last only until the statement steps again or is
// finalized.
StoredBytes BytesOf(sqlite3_stmt *row, int column) {
    // The type is read before the value, which a conversion would change.
    const bool isBlob = sqlite3_column_type(row, column) == SQLITE_BLOB;
    // SQLite gives a null pointer for NULL and for an empty blob; both become an empty span.
    const auto *blob = static_cast<const std::uint8_t *>(sqlite3_column_blob(row, column));
    return {isBlob, std::span(blob, blob ? static_cast<std::size_t>(sqlite3_column_bytes(row, column)) : 0)};
}

// How many fingers the user has under other names than fingerName.
constexpr const char *kCountOtherFingers = "SELECT COUNT(*) FROM t_template WHERE UserID = ?1 AND FingerName <> ?2";

// The finger's own name is left out because saving it again replaces it and needs no extra room.
std::optional<sqlite3_int64> CountOtherFingers(sqlite3 *db, std::string_view userId, std::string_view fingerName) {
    int error = SQLITE_OK;
    Statement count = Prepare(db, kCountOtherFingers, {userId, fingerName}, error);
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(count.get(), 0);
}

}  // namespace

DBHelper::DBHelper(std::filesystem::path file, std::chrono::milliseconds busyTimeout, std::size_t maxFingers)
    : file_(std::move(file)), busyTimeout_(busyTimeout), maxFingers_(maxFingers) {}

int DBHelper::SaveFinger(std::string_view userId, std::string_view fingerName, const FeatureRecord &record,
                         std::span<const FeatureRecord> impressions) const {
    // Checked before the file is opened, so a bad count neither creates a file nor takes a lock.
    if (int error = CheckImpressionCount(impressions.size())) return error;
    Opened opened = Open(file_, busyTimeout_, true);
    if (!opened.db) return opened.error;
    sqlite3 *db = opened.db.get();

    // Runs ahead of the transaction and commits by itself, so the table stays even when the save
    // is rolled back.
    int error = Execute(db, kCreateTable);
    if (error != SQLITE_OK) return error;
    // One transaction, so that a failed insert never leaves the finger deleted and a
    // reader never sees the user without it. IMMEDIATE takes the write lock at once,
    // where the busy time-out can wait for it.
    error = Execute(db, "BEGIN IMMEDIATE");
    if (error != SQLITE_OK) return error;

    error = Upgrade(db);
    if (error == SQLITE_OK) {
        // Counted inside the transaction, so that the check and the insert see the same rows.
        const std::optional<sqlite3_int64> others = CountOtherFingers(db, userId, fingerName);
        if (!others) LogFailure(db, kCountOtherFingers);
        error = others ? CheckFingerCap(*others, maxFingers_) : SQLITE_ERROR;
    }
    // Removes the former row, and the trigger removes its impressions. The insert below then gets
    // a new row id. From the upgrade on, each step runs only if the one before it succeeded.
    if (error == SQLITE_OK)
        error = Execute(db, "DELETE FROM t_template WHERE UserID = ?1 AND FingerName = ?2", {userId, fingerName});
    if (error == SQLITE_OK) {
        // Prepare binds the two texts and the blob follows as the third parameter. If preparing
        // fails, error already holds the reason.
        Statement insert = Prepare(db, "INSERT INTO t_template(UserID, FingerName, FingerTemplate) VALUES(?1, ?2, ?3)",
                                   {userId, fingerName}, error);
        if (insert) {
            error = sqlite3_bind_blob(insert.get(), 3, record.data(), static_cast<int>(record.size()), SQLITE_STATIC);
            if (error == SQLITE_OK) {
                error = sqlite3_step(insert.get());
                error = error == SQLITE_DONE ? SQLITE_OK : error;
                if (error != SQLITE_OK) LogFailure(db, "insert");
            }
            // The row id is read before the first impression goes in, because each of those
            // inserts changes what sqlite3_last_insert_rowid returns.
            if (error == SQLITE_OK) error = InsertImpressions(db, sqlite3_last_insert_rowid(db), impressions);
        }
    }
    if (error == SQLITE_OK) error = Execute(db, "COMMIT");
    // A failed COMMIT, for example on a busy file, can leave the transaction open, so it is rolled
    // back as well. The result of the rollback is ignored to keep the first error for the caller.
    if (error != SQLITE_OK) Execute(db, "ROLLBACK");
    return error;
}

// Deleting a finger that is not there succeeds, since the statement simply matches no row. A
// missing file is an error and is not created.
int DBHelper::DeleteFinger(std::string_view userId, std::string_view fingerName) const {
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    return Execute(opened.db.get(), "DELETE FROM t_template WHERE UserID = ?1 AND FingerName = ?2",
                   {userId, fingerName});
}

int DBHelper::DeleteUser(std::string_view userId) const {
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    return Execute(opened.db.get(), "DELETE FROM t_template WHERE UserID = ?1", {userId});
}

int DBHelper::DeleteAllPerson() const {
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return opened.error;
    // With the trigger in place SQLite deletes row by row, so the impressions go too.
    return Execute(opened.db.get(), "DELETE FROM t_template");
}

// An early answer only: another process may save a finger afterwards, so SaveFinger counts again
// under its write lock. With a cap of 5, four other fingers leave room and five do not.
bool DBHelper::HasRoomFor(std::string_view userId, std::string_view fingerName) const {
    Opened opened = Open(file_, busyTimeout_, false);
    // Without a store or its table the user has no fingers yet.
    if (!opened.db) return maxFingers_ > 0;
    const std::optional<sqlite3_int64> others = CountOtherFingers(opened.db.get(), userId, fingerName);
    return static_cast<std::size_t>(others.value_or(0)) < maxFingers_;
}

std::optional<std::vector<StoredFinger>> DBHelper::GetFingers(std::string_view userId) const {
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return std::nullopt;
    // A file from before impressions were kept has no table for them.
    constexpr const char *kSelectFingers =
        "SELECT ID, FingerName, FingerTemplate, NULL FROM t_template WHERE UserID = ?1 ORDER BY ID LIMIT ?2";
    // The limit sits in the inner query so that it counts fingers; after the join it would count
    // rows, and a finger with three impressions has three. The left join keeps a finger without
    // impressions as one row with NULL. Ordering by ID keeps the rows of one finger together.
    constexpr const char *kSelectWithImpressions =
        "SELECT t.ID, t.FingerName, t.FingerTemplate, i.FingerTemplate FROM "
        "(SELECT ID, FingerName, FingerTemplate FROM t_template WHERE UserID = ?1 ORDER BY ID LIMIT ?2) AS t "
        "LEFT JOIN t_template_impression AS i ON i.TemplateID = t.ID AND i.Number BETWEEN 1 AND 8 "
        "ORDER BY t.ID, i.Number";
    const std::optional<int> version = FileVersion(opened.db.get());
    if (!version) return std::nullopt;
    // Both queries return the same four columns, so the loop below serves either; the older form
    // has NULL in place of an impression.
    const char *select = *version >= 1 ? kSelectWithImpressions : kSelectFingers;
    int error = SQLITE_OK;
    Statement statement = Prepare(opened.db.get(), select, {userId}, error);
    if (!statement) return std::nullopt;
    sqlite3_stmt *row = statement.get();
    // Bound separately because Prepare takes texts only.
    sqlite3_bind_int64(row, 2, static_cast<sqlite3_int64>(kMostFingersListed));
    FingerListing listing;
    while ((error = sqlite3_step(row)) == SQLITE_ROW) {
        // The name, the template and the impression all point into the current row, whose memory
        // the next step may reuse.
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(row, 1));
        const std::string_view nameText =
            name ? std::string_view(name, static_cast<std::size_t>(sqlite3_column_bytes(row, 1))) : std::string_view();
        const StoredBytes record = BytesOf(row, 2);
        std::optional<StoredBytes> impression;
        if (sqlite3_column_type(row, 3) != SQLITE_NULL) impression = BytesOf(row, 3);
        listing.Add(sqlite3_column_int64(row, 0), nameText, record, impression);
    }
    // The loop ends on an error as well as at the last row. Only SQLITE_DONE means the list is
    // complete, and a partial one is never returned.
    if (error != SQLITE_DONE) {
        LogFailure(opened.db.get(), select);
        return std::nullopt;
    }
    return std::move(listing).Take();
}

// Reads the ids page by page: the caller passes the last id it received, and after "b" the next
// page starts with the first id greater than "b". DISTINCT lists a user with several fingers once.
std::optional<std::vector<std::string>> DBHelper::UserIdsAfter(std::string_view after, std::size_t most) const {
    Opened opened = Open(file_, busyTimeout_, false);
    if (!opened.db) return std::nullopt;
    // Text compares as bytes (the BINARY collation), the order the shared store uses too.
    constexpr const char *kSelect = "SELECT DISTINCT UserID FROM t_template WHERE UserID > ?1 ORDER BY UserID LIMIT ?2";
    int error = SQLITE_OK;
    Statement statement = Prepare(opened.db.get(), kSelect, {after}, error);
    if (!statement) return std::nullopt;
    sqlite3_bind_int64(statement.get(), 2, static_cast<sqlite3_int64>(most));
    std::vector<std::string> ids;
    while ((error = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto *id = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0));
        // The length comes from SQLite, so an id with a NUL byte inside is kept whole.
        ids.emplace_back(id ? id : "", static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    }
    if (error != SQLITE_DONE) {
        LogFailure(opened.db.get(), kSelect);
        return std::nullopt;
    }
    return ids;
}

}  // namespace fpservice
