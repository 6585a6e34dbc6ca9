// The shared store's tables and their versions. Each change of the tables is one step
// of a list; a database records the steps it has had in fp_schema_version, and the
// first connection of a newer service brings it up to date, so that a later version
// of the service can change the tables without losing a row.
#pragma once

#include "postgres_connection.h"

namespace fpservice {

// The version of the tables this service reads and writes: the number of its last step.
inline constexpr int kSchemaVersion = 2;

// Brings the database's tables to kSchemaVersion, creating them in a database that has
// none, in one transaction that the machines sharing the database take in turn. Runs
// no statement that changes anything when they are up to date, so that a role that
// may only read and write its rows can use them. kStoreOk when they are; kStoreFailed
// (logged) when the database's tables are of a newer version than this service knows.
int EnsureSchema(PgConnection &connection, PgClock::time_point deadline);

}  // namespace fpservice
