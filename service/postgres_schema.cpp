#include "postgres_schema.h"

#include <iterator>

#include "argument_rules.h"
#include "store_log.h"

namespace fpservice {

namespace {

struct SchemaStep {
    int version;
    const char *sql;
};

// The checks keep out of the table what the service would never store: names it would
// refuse as arguments, templates that are not whole feature records. Names compare by
// their bytes, as the service compares them.
static_assert(kUserIdMaxBytes == 255 && kFingerNameMaxBytes == 255 && kFeatureRecordSize == 512 &&
                  kMostImpressions == 8,
              "the checks of the tables below");
constexpr SchemaStep kSteps[] = {
    {1,
     "CREATE TABLE fp_template ("
     " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
     " user_id text COLLATE \"C\" NOT NULL CHECK (octet_length(user_id) BETWEEN 1 AND 255),"
     " finger_name text COLLATE \"C\" NOT NULL CHECK (octet_length(finger_name) BETWEEN 1 AND 255),"
     " template bytea NOT NULL CHECK (octet_length(template) = 512),"
     " enrolled_at timestamptz NOT NULL DEFAULT now(),"
     " UNIQUE (user_id, finger_name))"},
    // Every impression of an enrolment, beside the template; they go with its row.
    {2,
     "CREATE TABLE fp_impression ("
     " template_id bigint NOT NULL REFERENCES fp_template(id) ON DELETE CASCADE,"
     " number integer NOT NULL CHECK (number BETWEEN 1 AND 8),"
     " template bytea NOT NULL CHECK (octet_length(template) = 512),"
     " PRIMARY KEY (template_id, number))"},
};
static_assert(std::size(kSteps) > 0 && kSteps[std::size(kSteps) - 1].version == kSchemaVersion);

// Serialises the machines that bring the tables up to date at the same time.
constexpr std::int64_t kSchemaLockKey = 0x66707374'6f726501;  // "fpstore", 1

// The version the database's tables have: 0 when it has none.
int InstalledVersion(PgConnection &connection, PgClock::time_point deadline, int &version) {
    PgAnswer present = connection.Run("SELECT to_regclass('fp_schema_version') IS NOT NULL", {}, deadline);
    if (present.error != kStoreOk) return present.error;
    if (*PQgetvalue(present.rows.get(), 0, 0) == 0) {
        version = 0;
        return kStoreOk;
    }
    PgAnswer latest = connection.Run("SELECT coalesce(max(version), 0)::bigint FROM fp_schema_version", {}, deadline);
    if (latest.error != kStoreOk) return latest.error;
    version = static_cast<int>(PgInt64(latest.rows.get(), 0, 0));
    return kStoreOk;
}

int RefuseNewer(int version) {
    StoreLog(
        "template store: the shared store's tables are of version %d, newer than this service's %d: "
        "update the service",
        version, kSchemaVersion);
    return kStoreFailed;
}

int Upgrade(PgConnection &connection, PgClock::time_point deadline) {
    if (int error = connection.Run("SELECT pg_advisory_xact_lock($1)", {kSchemaLockKey}, deadline).error) return error;
    if (int error = connection
                        .RunScript("CREATE TABLE IF NOT EXISTS fp_schema_version ("
                                   " version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())",
                                   deadline)
                        .error)
        return error;
    // Read again under the lock: another machine may have come first.
    int version = 0;
    if (int error = InstalledVersion(connection, deadline, version)) return error;
    if (version > kSchemaVersion) return RefuseNewer(version);
    for (const SchemaStep &step : kSteps) {
        if (step.version <= version) continue;
        if (int error = connection.RunScript(step.sql, deadline).error) return error;
        if (int error = connection
                            .Run("INSERT INTO fp_schema_version(version) VALUES ($1::bigint)",
                                 {std::int64_t{step.version}}, deadline)
                            .error)
            return error;
    }
    if (version < kSchemaVersion)
        StoreLog("template store: the shared store's tables brought from version %d to %d", version, kSchemaVersion);
    return kStoreOk;
}

}  // namespace

int EnsureSchema(PgConnection &connection, PgClock::time_point deadline) {
    int version = 0;
    if (int error = InstalledVersion(connection, deadline, version)) return error;
    if (version == kSchemaVersion) return kStoreOk;
    if (version > kSchemaVersion) return RefuseNewer(version);
    return connection.InTransaction(deadline, [&] { return Upgrade(connection, deadline); });
}

}  // namespace fpservice
