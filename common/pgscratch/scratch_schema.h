// A schema of its own on a PostgreSQL server for one test or benchmark: what runs in it
// creates its tables there, and everything in it is dropped at the end, so that many
// tests share one private server without seeing each other's rows.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>

namespace pgscratch {

// The connection string of the tests' server (its superuser, in key=value form) from
// FP_TEST_POSTGRES, which scripts/test sets after starting a private server with
// scripts/test-postgres; nothing when it is unset.
std::optional<std::string> TestServer();

// Why tests of a PostgreSQL store are skipped without a server.
inline constexpr const char *kNoServer =
    "no PostgreSQL server for the tests: FP_TEST_POSTGRES is unset (scripts/test starts one; by hand: "
    "export FP_TEST_POSTGRES=$(scripts/test-postgres start /tmp/fppg))";

struct ConnectionCloser {
    void operator()(PGconn *connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

class ScratchSchema {
public:
    // Creates the schema; throws std::runtime_error with the server's message when it cannot.
    explicit ScratchSchema(std::string server);
    ~ScratchSchema();
    ScratchSchema(const ScratchSchema &) = delete;
    ScratchSchema &operator=(const ScratchSchema &) = delete;

    const std::string &name() const { return name_; }
    // The server's connection string with this schema alone on the search path.
    std::string ConnectionString() const;
    // A new connection as the server's user with this schema on the search path.
    Connection Connect() const;
    // Runs statements as the server's user in this schema; "" when they ran, else the
    // server's message.
    std::string Run(const std::string &sql) const;

private:
    std::string server_;
    std::string name_;
    Connection admin_;
};

// The server's message when the connection failed, else "".
std::string ConnectionProblem(PGconn *connection);

}  // namespace pgscratch
