/*
 * Gives each test a schema with a name of its own on a shared PostgreSQL server. The constructor
 * opens one connection, creates the schema and makes it that connection's search path; Run reuses
 * this connection, while Connect opens separate ones. The destructor drops the schema with all its
 * contents.
 */
#include "pgscratch/scratch_schema.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace pgscratch {

std::optional<std::string> TestServer() {
    const char *server = std::getenv("FP_TEST_POSTGRES");
    if (server == nullptr || *server == '\0') return std::nullopt;
    return std::string(server);
}

std::string ConnectionProblem(PGconn *connection) {
    if (connection == nullptr) return "out of memory";
    return PQstatus(connection) == CONNECTION_OK ? "" : PQerrorMessage(connection);
}

ScratchSchema::ScratchSchema(std::string server) : server_(std::move(server)) {
    // Tests run side by side: the process and a random number keep the names apart.
    std::random_device random;
    name_ = "fptest_" + std::to_string(getpid()) + "_" + std::to_string(random() % 1000000);
    admin_.reset(PQconnectdb(server_.c_str()));
    if (std::string problem = ConnectionProblem(admin_.get()); !problem.empty())
        throw std::runtime_error("cannot connect to the test server: " + problem);
    // Quietly: dropping the schema would report every table it takes along.
    if (std::string problem =
            Run("SET client_min_messages = warning; CREATE SCHEMA " + name_ + "; SET search_path TO " + name_);
        !problem.empty())
        throw std::runtime_error("cannot create schema " + name_ + ": " + problem);
}

// Runs only if the constructor finished, so the schema exists; the connection is still open
// because members are destroyed after this body.
ScratchSchema::~ScratchSchema() { Run("DROP SCHEMA " + name_ + " CASCADE"); }

std::string ScratchSchema::ConnectionString() const { return server_ + " options='-csearch_path=" + name_ + "'"; }

Connection ScratchSchema::Connect() const { return Connection(PQconnectdb(ConnectionString().c_str())); }

std::string ScratchSchema::Run(const std::string &sql) const {
    std::string problem;
    // Several statements in one string run as a single transaction unless they contain transaction
    // commands, and only the last result comes back.
    PGresult *result = PQexec(admin_.get(), sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) problem = PQerrorMessage(admin_.get());
    PQclear(result);
    return problem;
}

}  // namespace pgscratch
