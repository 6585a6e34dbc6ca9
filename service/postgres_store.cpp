/*
 * Stores finger templates in PostgreSQL by handing each operation, as a callback, to one runner
 * that finds it a connection, gives it a deadline and puts the connection back if it is still fit
 * for use. A new connection has its tables brought up to date before the callback sees it; a kept
 * one skips that step. Threads share the list of idle connections under a mutex, which is not held
 * while statements run. A callback may be called a second time after a lost connection, so those
 * that read build their result afresh on each call.
 */
#include "postgres_store.h"

#include "postgres_schema.h"
#include "store_log.h"

namespace fpservice {

namespace {

// Connections kept between operations: one for the bus thread, one for a worker.
constexpr std::size_t kKeptConnections = 2;

// Leaves out the named finger, so that replacing a finger of a user who is at the limit is not
// refused: with A, B and C stored, saving B again counts 2. The count is a bigint, the width
// PgInt64 reads.
constexpr const char *kCountOtherFingers = "SELECT count(*) FROM fp_template WHERE user_id = $1 AND finger_name <> $2";

}  // namespace

PostgresTemplateStore::PostgresTemplateStore(std::string connection, PostgresTimes times, std::size_t maxFingers)
    : connection_(std::move(connection)), times_(times), maxFingers_(maxFingers) {}

PostgresTemplateStore::~PostgresTemplateStore() = default;

// The connection leaves the list while it is in use, so no two threads run statements on the same
// one. kept tells Use whether a loss may have happened while the connection lay idle. On a null
// result, error holds the code.
std::unique_ptr<PgConnection> PostgresTemplateStore::Take(bool &kept, int &error) const {
    {
        std::lock_guard lock(mutex_);
        // Let go before the server closes them for being idle.
        const PgClock::time_point now = PgClock::now();
        // With the default idleSession of 60 s, a connection idle for 31 s is dropped and one idle
        // for 29 s stays.
        std::erase_if(kept_, [&](const Kept &idle) { return now - idle.since > times_.idleSession / 2; });
        kept = !kept_.empty();
        if (kept) {
            std::unique_ptr<PgConnection> connection = std::move(kept_.back().connection);
            kept_.pop_back();
            return connection;
        }
    }
    // The mutex is released by now, so a slow connect does not hold up threads that only need a
    // kept connection.
    std::unique_ptr<PgConnection> connection = PgConnection::Open(connection_, times_, error);
    if (!connection) return nullptr;
    // The schema check has a time budget of its own; Use starts another for the operation itself.
    error = EnsureSchema(*connection, PgClock::now() + times_.operation + kAnswerGrace);
    return error == kStoreOk ? std::move(connection) : nullptr;
}

// When the list is full, the connection is closed as the parameter is destroyed.
void PostgresTemplateStore::Keep(std::unique_ptr<PgConnection> connection) const {
    std::lock_guard lock(mutex_);
    if (kept_.size() < kKeptConnections) kept_.push_back({std::move(connection), PgClock::now()});
}

int PostgresTemplateStore::Use(const Work &work) const {
    for (bool again = false;; again = true) {
        bool kept = false;
        int error = kStoreOk;
        std::unique_ptr<PgConnection> connection = Take(kept, error);
        if (!connection) return error;
        // The deadline counts from here, so time spent on connecting is not taken from the
        // operation, and a second run gets a full budget again.
        error = work(*connection, PgClock::now() + times_.operation + kAnswerGrace);
        // Every operation is whole or nothing and may run twice: when the server closed a
        // kept connection (it restarted), the others kept from before go too, and the
        // operation runs once more on a new one.
        const bool closedSince = error != kStoreOk && kept && connection->Lost();
        // Lost() has to be read before this line, which may move the connection away.
        if (connection->Reusable()) Keep(std::move(connection));
        // A failure on a new connection is returned at once, and so is a second failure: work runs
        // twice at most.
        if (!closedSince || again) return error;
        StoreLog("template store: the shared store closed a kept connection; connecting anew");
        std::lock_guard lock(mutex_);
        kept_.clear();
    }
}

// For a single statement, which PostgreSQL commits or undoes as a whole without an explicit
// transaction. Capturing params by reference holds because Use calls the work before it returns,
// while the caller's list still exists.
int PostgresTemplateStore::RunAlone(const char *sql, std::initializer_list<PgParam> params) const {
    return Use([&](PgConnection &connection, PgClock::time_point deadline) {
        return connection.Run(sql, params, deadline).error;
    });
}

int PostgresTemplateStore::SaveFinger(std::string_view userId, std::string_view fingerName, const FeatureRecord &record,
                                      std::span<const FeatureRecord> impressions) const {
    // Checked before a connection is taken, so a refused count costs no round trip.
    if (int error = CheckImpressionCount(impressions.size())) return error;
    return Use([&](PgConnection &connection, PgClock::time_point deadline) {
        return connection.InTransaction(deadline, [&] {
            // One save at a time across every machine, as SQLite's write lock has it for
            // the file: the count and the insert see the same rows. Readers go on.
            if (int error = connection.RunScript("LOCK TABLE fp_template IN SHARE ROW EXCLUSIVE MODE", deadline).error)
                return error;
            PgAnswer others = connection.Run(kCountOtherFingers, {userId, fingerName}, deadline);
            if (others.error != kStoreOk) return others.error;
            if (int error = CheckFingerCap(PgInt64(others.rows.get(), 0, 0), maxFingers_)) return error;
            // The old row has to go before the insert, since the pair of user and finger name is
            // unique; its impressions go with it by the cascade. If a later step fails, the
            // rollback brings them back.
            if (int error = connection
                                .Run("DELETE FROM fp_template WHERE user_id = $1 AND finger_name = $2",
                                     {userId, fingerName}, deadline)
                                .error)
                return error;
            PgAnswer inserted = connection.Run(
                "INSERT INTO fp_template(user_id, finger_name, template) VALUES ($1, $2, $3) RETURNING id",
                {userId, fingerName, std::span<const std::uint8_t>(record)}, deadline);
            if (inserted.error != kStoreOk) return inserted.error;
            const std::int64_t templateId = PgInt64(inserted.rows.get(), 0, 0);
            // Numbers start at 1, as the table's check demands: three impressions are stored as 1,
            // 2 and 3.
            for (std::size_t n = 0; n < impressions.size(); ++n) {
                if (int error = connection
                                    .Run("INSERT INTO fp_impression(template_id, number, template) VALUES ($1, $2, $3)",
                                         {templateId, static_cast<std::int64_t>(n + 1),
                                          std::span<const std::uint8_t>(impressions[n])},
                                         deadline)
                                    .error)
                    return error;
            }
            return kStoreOk;
        });
    });
}

// Deleting a finger that is not stored succeeds as well, since the number of deleted rows is not
// looked at.
int PostgresTemplateStore::DeleteFinger(std::string_view userId, std::string_view fingerName) const {
    return RunAlone("DELETE FROM fp_template WHERE user_id = $1 AND finger_name = $2", {userId, fingerName});
}

int PostgresTemplateStore::DeleteUser(std::string_view userId) const {
    return RunAlone("DELETE FROM fp_template WHERE user_id = $1", {userId});
}

int PostgresTemplateStore::DeleteAllPerson() const { return RunAlone("DELETE FROM fp_template", {}); }

// Only an early answer: a failed count reads as room, and SaveFinger checks the cap again under
// its lock. With a maximum of 10, 9 other fingers leave room and 10 do not.
bool PostgresTemplateStore::HasRoomFor(std::string_view userId, std::string_view fingerName) const {
    std::int64_t others = 0;
    const int error = Use([&](PgConnection &connection, PgClock::time_point deadline) {
        PgAnswer count = connection.Run(kCountOtherFingers, {userId, fingerName}, deadline);
        if (count.error == kStoreOk) others = PgInt64(count.rows.get(), 0, 0);
        return count.error;
    });
    return error != kStoreOk || others < static_cast<std::int64_t>(maxFingers_);
}

std::optional<std::vector<StoredFinger>> PostgresTemplateStore::GetFingers(std::string_view userId) const {
    std::vector<StoredFinger> fingers;
    const int error = Use([&](PgConnection &connection, PgClock::time_point deadline) {
        // The limit sits in the inner query so that it counts fingers, not joined rows. A finger
        // with three impressions gives three rows with the same id, one after the other; a finger
        // with none still gives one row, whose last column is null.
        PgAnswer answer = connection.Run(
            "SELECT t.id, t.finger_name, t.template, i.template FROM"
            " (SELECT id, finger_name, template FROM fp_template WHERE user_id = $1 ORDER BY id LIMIT $2) AS t"
            " LEFT JOIN fp_impression AS i ON i.template_id = t.id ORDER BY t.id, i.number",
            {userId, static_cast<std::int64_t>(kMostFingersListed)}, deadline);
        if (answer.error != kStoreOk) return answer.error;
        const PGresult *rows = answer.rows.get();
        FingerListing listing;
        for (int row = 0; row < PQntuples(rows); ++row) {
            std::optional<StoredBytes> impression;
            if (!PQgetisnull(rows, row, 3)) impression = StoredBytes{true, PgBytes(rows, row, 3)};
            listing.Add(PgInt64(rows, row, 0), PgText(rows, row, 1), {true, PgBytes(rows, row, 2)}, impression);
        }
        fingers = std::move(listing).Take();
        return kStoreOk;
    });
    if (error != kStoreOk) return std::nullopt;
    return fingers;
}

// Pages through the users: the caller passes the last id of one page as after for the next. With
// a, b and c stored, after a and most 1 give b. An empty list means no ids follow; nullopt means
// the query failed.
std::optional<std::vector<std::string>> PostgresTemplateStore::UserIdsAfter(std::string_view after,
                                                                            std::size_t most) const {
    std::vector<std::string> ids;
    const int error = Use([&](PgConnection &connection, PgClock::time_point deadline) {
        // The ids compare by their bytes (collation "C"), as in the machine's store.
        PgAnswer answer =
            connection.Run("SELECT DISTINCT user_id FROM fp_template WHERE user_id > $1 ORDER BY user_id LIMIT $2",
                           {after, static_cast<std::int64_t>(most)}, deadline);
        if (answer.error != kStoreOk) return answer.error;
        ids.clear();
        for (int row = 0; row < PQntuples(answer.rows.get()); ++row)
            ids.emplace_back(PgText(answer.rows.get(), row, 0));
        return kStoreOk;
    });
    if (error != kStoreOk) return std::nullopt;
    return ids;
}

}  // namespace fpservice
