// The template store that many machines share: tables in a PostgreSQL database, reached
// through libpq with a connection string. Connections are kept for the next operation;
// one that the server has closed since (a restart) is replaced without a failure.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "postgres_connection.h"
#include "template_store.h"

namespace fpservice {

class PostgresTemplateStore final : public TemplateStore {
public:
    // The connection string may hold a password: it is never logged.
    explicit PostgresTemplateStore(std::string connection, PostgresTimes times = {},
                                   std::size_t maxFingers = kDefaultMaxFingers);
    ~PostgresTemplateStore() override;

    int SaveFinger(std::string_view userId, std::string_view fingerName, const FeatureRecord &record,
                   std::span<const FeatureRecord> impressions) const override;
    int DeleteFinger(std::string_view userId, std::string_view fingerName) const override;
    int DeleteUser(std::string_view userId) const override;
    int DeleteAllPerson() const override;
    bool HasRoomFor(std::string_view userId, std::string_view fingerName) const override;
    std::optional<std::vector<StoredFinger>> GetFingers(std::string_view userId) const override;
    std::optional<std::vector<std::string>> UserIdsAfter(std::string_view after, std::size_t most) const override;

private:
    using Work = std::function<int(PgConnection &connection, PgClock::time_point deadline)>;
    // Runs work on a kept or a new connection, with the deadline of one operation.
    int Use(const Work &work) const;
    std::unique_ptr<PgConnection> Take(bool &kept, int &error) const;
    void Keep(std::unique_ptr<PgConnection> connection) const;
    int RunAlone(const char *sql, std::initializer_list<PgParam> params) const;

    std::string connection_;
    PostgresTimes times_;
    std::size_t maxFingers_;
    struct Kept {
        std::unique_ptr<PgConnection> connection;
        PgClock::time_point since;
    };
    mutable std::mutex mutex_;
    mutable std::vector<Kept> kept_;
};

}  // namespace fpservice
