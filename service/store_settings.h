// Which template store the service uses. The machine's own file is the default; the
// shared store is named in a settings file, which may hold its password and so must
// be readable by its owner alone, root or the user that reads it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "template_store.h"

namespace fpservice {

// The file of the machine's own store, in the working directory.
inline constexpr const char *kMachineStoreFile = "templates.db";

enum class StoreKind {
    kMachine,  // "sqlite": templates.db in the working directory
    kShared,   // "postgresql": tables in a database many machines share
};

struct StoreSettings {
    StoreKind kind = StoreKind::kMachine;
    std::string connection;  // libpq's connection string of the shared store
};

struct StoreSettingsError {
    std::string message;  // names the file and line, never a value of it
};

// Reads lines of "key = value" ("#" starts a comment):
//   store = sqlite | postgresql
//   connection = <libpq connection string or URI>   (postgresql only)
// The file must be a regular file owned by root or by the user reading it, with no
// permission for group or others.
std::variant<StoreSettings, StoreSettingsError> LoadStoreSettings(const std::filesystem::path &file);

// The store the settings choose, with the service's most fingers per user.
std::unique_ptr<TemplateStore> OpenTemplateStore(const StoreSettings &settings, std::size_t maxFingers);

// What the log says about the store: the file, or the shared store's host, port,
// database and user (never its password).
std::string DescribeStore(const StoreSettings &settings);

}  // namespace fpservice
