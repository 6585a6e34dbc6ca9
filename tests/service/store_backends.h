// The template stores that the store's tests run against, each with what a test does to
// it from outside, as other software or another machine would: rows written directly,
// inserts refused, a lock held by another connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pgscratch/scratch_schema.h"
#include "temp_dir.h"
#include "template_store.h"

namespace storetest {

using namespace std::chrono_literals;

// Held by another connection until it goes: writers and readers of the store wait.
class HeldLock {
public:
    virtual ~HeldLock() = default;
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    virtual std::unique_ptr<fpservice::TemplateStore> Open(std::size_t maxFingers = fpservice::kDefaultMaxFingers,
                                                           std::chrono::milliseconds busyTimeout = 2000ms) = 0;
    // A store of this kind whose file or server cannot be reached.
    virtual std::unique_ptr<fpservice::TemplateStore> OpenUnreachable() = 0;
    // Writes a row directly; false when the store's tables refuse it.
    virtual bool InsertRow(const std::string &user, const std::string &finger,
                           const std::vector<std::uint8_t> &templateBytes) = 0;
    // Renames a finger's row directly, as other software may.
    virtual void RenameRow(const std::string &user, const std::string &from, const std::string &to) = 0;
    // How many enrolment impressions the store holds, for any finger.
    virtual std::int64_t ImpressionRows() = 0;
    // Every later insert fails, as on a full disk.
    virtual void RefuseInserts() = 0;
    // Takes the lock that keeps both writers and readers out. Call after a first save.
    virtual std::unique_ptr<HeldLock> HoldLock() = 0;
};

// The names the suite is instantiated with.
inline constexpr const char *kSqlite = "SQLite";
inline constexpr const char *kPostgres = "PostgreSQL";

// The backend of that name; nothing, with the reason in `skip`, when it cannot run here.
std::unique_ptr<StoreBackend> MakeBackend(const std::string &name, const testsupport::TempDir &dir, std::string &skip);

}  // namespace storetest
