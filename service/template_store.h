// The template store: one SQLite file with one feature record per user and finger name.
// Every operation opens its own connection and closes it before returning, so the bus
// thread and a worker may use the store at the same time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fpservice {

inline constexpr std::size_t kFeatureRecordSize = 512;
using FeatureRecord = std::array<std::uint8_t, kFeatureRecordSize>;

// How long an operation waits for a database that another connection has locked.
inline constexpr std::chrono::milliseconds kStoreBusyTimeout{3000};

// How many fingers one user id may have, unless the service is told otherwise: one
// name for each finger of two hands.
inline constexpr std::size_t kDefaultMaxFingers = 10;
// The most rows one listing reads, whatever the setting, so that a reply stays small.
inline constexpr std::size_t kMostFingersListed = 1000;
// SavePerson's result when the user already has the most fingers allowed.
inline constexpr int kFingerCapReached = 19;  // SQLITE_CONSTRAINT

class DBHelper {
public:
    explicit DBHelper(std::filesystem::path file = "templates.db",
                      std::chrono::milliseconds busyTimeout = kStoreBusyTimeout,
                      std::size_t maxFingers = kDefaultMaxFingers);

    // Stores the record, replacing one of the same user and finger name. 0 when stored;
    // kFingerCapReached when it would be a finger beyond the user's most; otherwise the
    // SQLite error code. The store is as it was unless the result is 0.
    int SavePerson(std::string_view userId, std::string_view fingerName, const FeatureRecord &record) const;
    // 0 when the delete ran (also when nothing matched), else the SQLite error code.
    int DeleteFinger(std::string_view userId, std::string_view fingerName) const;
    int DeleteUser(std::string_view userId) const;
    int DeleteAllPerson() const;

    // Whether SavePerson would take a finger of that name for the user: its name is one
    // of the user's fingers already, or the user has fewer than the most allowed.
    bool HasRoomFor(std::string_view userId, std::string_view fingerName) const;

    // Both listings see the same rows of a user: those whose finger name the service
    // would accept and whose template is a whole feature record. A row that is not
    // (written by other software, or by an older service) is skipped and logged.
    //
    // The user's finger names in the order of enrolment; nothing when the user has no
    // usable rows or the store cannot be read.
    std::optional<std::vector<std::string>> getFingerNames(std::string_view userId) const;
    // The user's records in the order of enrolment; nothing when there are none or the
    // store cannot be read.
    std::optional<std::vector<FeatureRecord>> GetFingerTemplates(std::string_view userId) const;

    const std::filesystem::path &File() const { return file_; }

private:
    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
    std::size_t maxFingers_;
};

}  // namespace fpservice
