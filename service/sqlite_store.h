// The machine's own template store: the SQLite file templates.db, table t_template, and
// beside it the enrolment impressions in t_template_impression.
// Every operation opens its own connection and closes it before returning.
#pragma once

#include <filesystem>

#include "template_store.h"

namespace fpservice {

class DBHelper final : public TemplateStore {
public:
    explicit DBHelper(std::filesystem::path file = "templates.db",
                      std::chrono::milliseconds busyTimeout = kStoreBusyTimeout,
                      std::size_t maxFingers = kDefaultMaxFingers);

    // Failures are SQLite's result codes; the file and its table are created by the
    // first save, and until then the other operations fail or list nothing.
    int SaveFinger(std::string_view userId, std::string_view fingerName, const FeatureRecord &record,
                   std::span<const FeatureRecord> impressions) const override;
    int DeleteFinger(std::string_view userId, std::string_view fingerName) const override;
    int DeleteUser(std::string_view userId) const override;
    int DeleteAllPerson() const override;
    bool HasRoomFor(std::string_view userId, std::string_view fingerName) const override;
    std::optional<std::vector<StoredFinger>> GetFingers(std::string_view userId) const override;
    std::optional<std::vector<std::string>> UserIdsAfter(std::string_view after, std::size_t most) const override;

    const std::filesystem::path &File() const { return file_; }

private:
    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
    std::size_t maxFingers_;
};

}  // namespace fpservice
