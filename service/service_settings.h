// The service's settings: command-line options with the defaults it has always had, so
// that a unit or a test sets them where it starts the service.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

#include "device_lifecycle.h"
#include "procedure.h"
#include "service_log.h"
#include "template_store.h"

namespace fpservice {

struct ServiceSettings {
    std::size_t maxFingers = kDefaultMaxFingers;
    std::size_t dailyLogFiles = kDailyFilesKept;
    ProcedureTimes times;
    std::chrono::milliseconds releaseDelay = kReleaseDelay;
    // What the service's own verification compares a capture with.
    MatchRule verifyRule = MatchRule::kTemplates;
    // The template store's settings file; none: templates.db in the working directory.
    std::filesystem::path storeSettings;
};

// What the command line asks for: settings to run with, the help text, or why the
// command line cannot be used.
struct ShowHelp {};
struct OptionError {
    std::string message;
};
using ParsedOptions = std::variant<ServiceSettings, ShowHelp, OptionError>;

ParsedOptions ParseServiceOptions(int argc, const char *const *argv);

// The help of the options, one paragraph for a program's --help.
std::string ServiceOptionsHelp();

}  // namespace fpservice
