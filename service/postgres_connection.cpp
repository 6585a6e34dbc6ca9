#include "postgres_connection.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <vector>

#include "store_log.h"

namespace fpservice {

namespace {

// Type identifiers of the server's catalogue (pg_type) for the parameters' types.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr int kBinary = 1;

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// libpq's messages end with a newline and may span lines; the log wants one line.
std::string OneLine(const char *message) {
    std::string line = message != nullptr ? message : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    for (char &c : line)
        if (c == '\n' || c == '\t') c = ' ';
    return line;
}

// The store's code for a failed statement, by the class of its SQLSTATE.
int CodeOf(std::string_view state) {
    constexpr std::string_view kBusyStates[] = {
        "55P03",  // lock_not_available: lock_timeout
        "57014",  // query_canceled: statement_timeout
        "40001",  // serialization_failure
        "40P01",  // deadlock_detected
    };
    for (std::string_view busy : kBusyStates)
        if (state == busy) return kStoreBusy;
    // Connection exceptions and the server going down.
    if (state.starts_with("08") || state.starts_with("57P")) return kStoreUnreachable;
    return kStoreFailed;
}

std::int64_t BigEndian64(const char *bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::unique_ptr<PgConnection> PgConnection::Open(const std::string &connection, const PostgresTimes &times,
                                                 int &error) {
    // Keywords before "dbname" are defaults that the connection string may change; those
    // after it hold whatever it says: the statements send UTF-8, and no connection
    // attempt waits without end.
    const std::string connectTimeout = std::to_string(times.connect.count());
    const char *const keywords[] = {"application_name", "dbname", "client_encoding", "connect_timeout", nullptr};
    const char *const values[] = {"fpservice", connection.c_str(), "UTF8", connectTimeout.c_str(), nullptr};
    std::unique_ptr<PgConnection> opened(new PgConnection(PQconnectdbParams(keywords, values, 1)));
    PGconn *raw = opened->connection_.get();
    if (raw == nullptr || PQstatus(raw) != CONNECTION_OK) {
        StoreLog("template store: cannot connect to the shared store (%s): %s", ConnectionSummary(connection).c_str(),
                 raw ? OneLine(PQerrorMessage(raw)).c_str() : "out of memory");
        error = kStoreUnreachable;
        return nullptr;
    }
    // The server ends a statement that waits or runs too long, and a session of ours
    // that stops in the middle of a save, so that it cannot hold the table for ever.
    const std::string lockWait = std::to_string(times.lockWait.count()) + "ms";
    const std::string operation = std::to_string(times.operation.count()) + "ms";
    const std::string idle = std::to_string(2 * times.operation.count()) + "ms";
    const std::string idleSession = std::to_string(times.idleSession.count()) + "s";
    constexpr const char *kSetTimeOuts =
        "SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false), "
        "set_config('idle_in_transaction_session_timeout', $3, false)";
    constexpr const char *kSetTimeOutsAndIdle =
        "SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false), "
        "set_config('idle_in_transaction_session_timeout', $3, false), set_config('idle_session_timeout', $4, false)";
    constexpr int kFirstVersionClosingIdleSessions = 140000;
    const auto deadline = PgClock::now() + times.operation + kAnswerGrace;
    PgAnswer set = PQserverVersion(raw) >= kFirstVersionClosingIdleSessions
                       ? opened->Run(kSetTimeOutsAndIdle, {lockWait, operation, idle, idleSession}, deadline)
                       : opened->Run(kSetTimeOuts, {lockWait, operation, idle}, deadline);
    if (set.error != kStoreOk) {
        error = set.error;
        return nullptr;
    }
    return opened;
}

PgAnswer PgConnection::Run(const char *sql, std::initializer_list<PgParam> params, PgClock::time_point deadline) {
    std::vector<Oid> types;
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<std::array<char, 8>> numbers;
    numbers.reserve(params.size());
    // An empty text needs a pointer all the same: a null one would send NULL.
    static constexpr char kEmpty[] = "";
    for (const PgParam &param : params) {
        if (const auto *text = std::get_if<std::string_view>(&param)) {
            types.push_back(kTextOid);
            values.push_back(text->empty() ? kEmpty : text->data());
            lengths.push_back(static_cast<int>(text->size()));
        } else if (const auto *bytes = std::get_if<std::span<const std::uint8_t>>(&param)) {
            types.push_back(kByteaOid);
            values.push_back(bytes->empty() ? kEmpty : reinterpret_cast<const char *>(bytes->data()));
            lengths.push_back(static_cast<int>(bytes->size()));
        } else {
            auto value = static_cast<std::uint64_t>(std::get<std::int64_t>(param));
            std::array<char, 8> &number = numbers.emplace_back();
            for (int i = 7; i >= 0; --i, value >>= 8)
                number[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
            types.push_back(kInt8Oid);
            values.push_back(number.data());
            lengths.push_back(8);
        }
    }
    const std::vector<int> formats(params.size(), kBinary);
    if (PQsendQueryParams(connection_.get(), sql, static_cast<int>(params.size()), types.data(), values.data(),
                          lengths.data(), formats.data(), kBinary) == 0) {
        StoreLog("template store: cannot send a statement to the shared store: %s",
                 OneLine(PQerrorMessage(connection_.get())).c_str());
        return {nullptr, Lost() ? kStoreUnreachable : kStoreFailed};
    }
    return Await(sql, deadline);
}

PgAnswer PgConnection::RunScript(const char *sql, PgClock::time_point deadline) {
    if (PQsendQuery(connection_.get(), sql) == 0) {
        StoreLog("template store: cannot send statements to the shared store: %s",
                 OneLine(PQerrorMessage(connection_.get())).c_str());
        return {nullptr, Lost() ? kStoreUnreachable : kStoreFailed};
    }
    return Await(sql, deadline);
}

int PgConnection::InTransaction(PgClock::time_point deadline, const std::function<int()> &work) {
    int error = RunScript("BEGIN", deadline).error;
    if (error == kStoreOk) error = work();
    if (error == kStoreOk) error = RunScript("COMMIT", deadline).error;
    // A lost or abandoned connection is closed, and the server rolls back with it.
    if (error != kStoreOk && !abandoned_ && !Lost()) RunScript("ROLLBACK", PgClock::now() + kAnswerGrace);
    return error;
}

bool PgConnection::AwaitInput(PgClock::time_point deadline) {
    PGconn *raw = connection_.get();
    while (PQisBusy(raw) != 0) {
        const auto left = duration_cast<milliseconds>(deadline - PgClock::now()).count();
        if (left <= 0) return false;
        pollfd socket{PQsocket(raw), POLLIN, 0};
        const int ready = poll(&socket, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return false;
        // A connection that fails here has its error in the next result.
        if (ready > 0 && PQconsumeInput(raw) == 0) return true;
    }
    return true;
}

PgAnswer PgConnection::Await(const char *what, PgClock::time_point deadline) {
    PgAnswer answer{nullptr, kStoreFailed};
    bool failed = false;
    // Every result up to the end of the answer is read, so that the connection is ready
    // for the next statement; the first failure is the one reported.
    for (;;) {
        if (!AwaitInput(deadline)) {
            // The statement may still run: the connection cannot be used again.
            abandoned_ = true;
            StoreLog("template store: the shared store did not answer in time");
            return {nullptr, kStoreBusy};
        }
        PgResult result(PQgetResult(connection_.get()));
        if (!result) break;
        const ExecStatusType status = PQresultStatus(result.get());
        if (failed) continue;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            answer = {std::move(result), kStoreOk};
            continue;
        }
        failed = true;
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        // The primary message only: the detail may quote the values of a row.
        const char *message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
        answer = {nullptr, Lost() ? kStoreUnreachable : CodeOf(state ? state : "")};
        StoreLog("template store: the shared store refused \"%.60s\": %s (SQLSTATE %s)", what,
                 OneLine(message ? message : PQerrorMessage(connection_.get())).c_str(), state ? state : "none");
    }
    if (!failed && !answer.rows) {
        StoreLog("template store: the shared store sent no answer: %s",
                 OneLine(PQerrorMessage(connection_.get())).c_str());
        answer.error = Lost() ? kStoreUnreachable : kStoreFailed;
    }
    return answer;
}

bool PgConnection::Reusable() const {
    return !abandoned_ && !Lost() && PQtransactionStatus(connection_.get()) == PQTRANS_IDLE;
}

bool PgConnection::Lost() const { return PQstatus(connection_.get()) != CONNECTION_OK; }

std::string ConnectionSummary(const std::string &connection) {
    PQconninfoOption *options = PQconninfoParse(connection.c_str(), nullptr);
    if (options == nullptr) return "a connection string that libpq cannot read";
    std::string summary;
    for (const std::string_view shown : {"host", "hostaddr", "port", "dbname", "user"}) {
        for (const PQconninfoOption *option = options; option->keyword != nullptr; ++option) {
            if (shown != option->keyword || option->val == nullptr || *option->val == '\0') continue;
            summary += (summary.empty() ? "" : " ") + std::string(shown) + "=" + option->val;
        }
    }
    PQconninfoFree(options);
    return summary.empty() ? "libpq's defaults" : summary;
}

bool ConnectionStringIsReadable(const std::string &connection) {
    PQconninfoOption *options = PQconninfoParse(connection.c_str(), nullptr);
    PQconninfoFree(options);
    return options != nullptr;
}

std::int64_t PgInt64(const PGresult *rows, int row, int column) {
    return PQgetlength(rows, row, column) == 8 ? BigEndian64(PQgetvalue(rows, row, column)) : 0;
}

std::span<const std::uint8_t> PgBytes(const PGresult *rows, int row, int column) {
    return {reinterpret_cast<const std::uint8_t *>(PQgetvalue(rows, row, column)),
            static_cast<std::size_t>(PQgetlength(rows, row, column))};
}

std::string_view PgText(const PGresult *rows, int row, int column) {
    return {PQgetvalue(rows, row, column), static_cast<std::size_t>(PQgetlength(rows, row, column))};
}

}  // namespace fpservice
