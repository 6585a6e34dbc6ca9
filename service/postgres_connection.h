// One connection to the shared store's PostgreSQL server, on which no wait is without
// end: connecting is bounded by libpq's connect_timeout, every statement by the
// server's lock and statement time-outs and by a deadline of the client's own, which
// also holds when the server does not answer at all.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "template_store.h"

namespace fpservice {

using PgClock = std::chrono::steady_clock;

// How long the shared store waits.
struct PostgresTimes {
    // For the server to take a connection, per host: libpq's connect_timeout, in whole
    // seconds, 2 at least. It replaces one in the connection string.
    std::chrono::seconds connect{3};
    // For rows that another connection has locked: the server's lock_timeout.
    std::chrono::milliseconds lockWait = kStoreBusyTimeout;
    // For all statements of one operation: the server's statement_timeout. The client
    // gives a server that does not answer at all kAnswerGrace more, then gives up.
    std::chrono::milliseconds operation{5000};
    // For a connection kept between operations: the server closes a session idle this
    // long (idle_session_timeout, from version 14 on), so that the connections of many
    // quiet machines do not take up its slots; the client lets one go after half of it.
    std::chrono::seconds idleSession{60};
};
inline constexpr std::chrono::milliseconds kAnswerGrace{1000};

struct PgResultClearer {
    void operator()(PGresult *result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultClearer>;

// A statement parameter, sent in binary form: a text (the server checks that it is
// UTF-8), bytes (bytea) or a whole number (int8).
using PgParam = std::variant<std::string_view, std::span<const std::uint8_t>, std::int64_t>;

// The rows of one statement (results in binary form), or the store's code of the
// failure, which has been logged.
struct PgAnswer {
    PgResult rows;
    int error = kStoreOk;
};

class PgConnection {
public:
    // A connection with the session's time-outs set, or nothing, logged, with the code
    // of the failure in `error`.
    static std::unique_ptr<PgConnection> Open(const std::string &connection, const PostgresTimes &times, int &error);

    // Runs one statement and waits for its answer until the deadline at most.
    PgAnswer Run(const char *sql, std::initializer_list<PgParam> params, PgClock::time_point deadline);
    // Runs one or more statements without parameters, separated by ";".
    PgAnswer RunScript(const char *sql, PgClock::time_point deadline);
    // Runs work, which answers with a store code, in one transaction: committed when
    // work and the commit succeed, else rolled back. The code of the first failure.
    int InTransaction(PgClock::time_point deadline, const std::function<int()> &work);

    // Open, outside a transaction and not given up on: fit for another operation.
    bool Reusable() const;
    // Whether the server closed the connection or cannot be reached on it any more.
    bool Lost() const;

private:
    struct Finisher {
        void operator()(PGconn *connection) const { PQfinish(connection); }
    };
    explicit PgConnection(PGconn *connection) : connection_(connection) {}
    PgAnswer Await(const char *what, PgClock::time_point deadline);
    bool AwaitInput(PgClock::time_point deadline);

    std::unique_ptr<PGconn, Finisher> connection_;
    bool abandoned_ = false;  // a deadline passed with a statement under way
};

// Where a connection string leads, for the log: its host, port, database and user, and
// nothing else of it (never a password).
std::string ConnectionSummary(const std::string &connection);

// Whether libpq can read the connection string.
bool ConnectionStringIsReadable(const std::string &connection);

// Values of a binary result: an int8, a bytea, a text.
std::int64_t PgInt64(const PGresult *rows, int row, int column);
std::span<const std::uint8_t> PgBytes(const PGresult *rows, int row, int column);
std::string_view PgText(const PGresult *rows, int row, int column);

}  // namespace fpservice
