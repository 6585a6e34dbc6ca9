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

class DBHelper {
public:
    explicit DBHelper(std::filesystem::path file = "templates.db",
                      std::chrono::milliseconds busyTimeout = kStoreBusyTimeout);

    // Stores the record, replacing one of the same user and finger name. 0 when stored;
    // otherwise the SQLite error code and the store is as it was.
    int SavePerson(std::string_view userId, std::string_view fingerName, const FeatureRecord &record) const;
    // 0 when the delete ran (also when nothing matched), else the SQLite error code.
    int DeleteFinger(std::string_view userId, std::string_view fingerName) const;
    int DeleteUser(std::string_view userId) const;
    int DeleteAllPerson() const;

    // The user's finger names in the order of enrolment; nothing when the user has no
    // rows or the store cannot be read.
    std::optional<std::vector<std::string>> getFingerNames(std::string_view userId) const;
    // The user's records in the order of enrolment; nothing when there are none or the
    // store cannot be read.
    std::optional<std::vector<FeatureRecord>> GetFingerTemplates(std::string_view userId) const;

    const std::filesystem::path &File() const { return file_; }

private:
    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
};

}  // namespace fpservice
