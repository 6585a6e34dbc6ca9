/*
 * Turns the command line into a ServiceSettings by looking each word up in three constant tables,
 * and builds the help text from the same tables. A row holds an option's name and texts and the
 * means to reach its field, so another option of an existing kind needs a new row but no change to
 * the parser. Parsing starts from the default settings and stops at the first help word or error.
 * When an option is repeated, the last value stands.
 */
#include "service_settings.h"

#include <charconv>
#include <filesystem>
#include <string_view>

namespace fpservice {

namespace {

using std::chrono::milliseconds;

// One option that takes a whole number within a range.
struct NumberOption {
    const char *name;
    const char *unit;
    // Both bounds are allowed values, and the help and the error message print them.
    long long min;
    long long max;
    const char *help;
    // Reads the field back from default settings, so that the default shown in the help follows
    // the struct.
    long long (*get)(const ServiceSettings &);
    void (*set)(ServiceSettings &, long long);
};

constexpr long long kLongestTimeMs = 600000;

// The lambdas capture nothing and so convert to plain function pointers, which lets the whole
// table be a constant. The bounds are checked before a setter runs, so the casts inside only see
// values in range.
constexpr NumberOption kOptions[] = {
    {"--max-fingers", "N", 1, static_cast<long long>(kMostFingersListed),
     "most fingers one user id may have; enrolling a name beyond them is refused",
     [](const ServiceSettings &s) { return static_cast<long long>(s.maxFingers); },
     [](ServiceSettings &s, long long v) { s.maxFingers = static_cast<std::size_t>(v); }},
    {"--log-files", "N", 1, 3650, "daily log files kept, today's included; older ones are removed",
     [](const ServiceSettings &s) { return static_cast<long long>(s.dailyLogFiles); },
     [](ServiceSettings &s, long long v) { s.dailyLogFiles = static_cast<std::size_t>(v); }},
    {"--enroll-timeout-ms", "MS", 100, kLongestTimeMs, "time for a whole enrolment, all three placements",
     [](const ServiceSettings &s) { return static_cast<long long>(s.times.enrollBudget.count()); },
     [](ServiceSettings &s, long long v) { s.times.enrollBudget = milliseconds(v); }},
    {"--verify-timeout-ms", "MS", 100, kLongestTimeMs, "time for one verification attempt",
     [](const ServiceSettings &s) { return static_cast<long long>(s.times.verifyAttempt.count()); },
     [](ServiceSettings &s, long long v) { s.times.verifyAttempt = milliseconds(v); }},
    {"--release-delay-ms", "MS", 0, 60000, "time from releaseDevice to the module's close",
     [](const ServiceSettings &s) { return static_cast<long long>(s.releaseDelay.count()); },
     [](ServiceSettings &s, long long v) { s.releaseDelay = milliseconds(v); }},
};

// One option that turns a behaviour on.
struct FlagOption {
    const char *name;
    const char *help;
    const char *withoutIt;
    // Takes no value: naming the option switches the behaviour on, and leaving it out is the way
    // to keep it off.
    void (*set)(ServiceSettings &);
};

constexpr FlagOption kFlagOptions[] = {
    {"--verify-all-impressions",
     "verification on the service's own interface compares a capture with every\n"
     "      impression that each finger's enrolment took and takes the best score",
     "the template of each finger only, the enrolment's best impression",
     [](ServiceSettings &s) { s.verifyRule = MatchRule::kAllImpressions; }},
};

// One option that names a file.
struct FileOption {
    const char *name;
    const char *help;
    const char *withoutIt;
    // A pointer to the member, so the parser can assign the path without a setter for each option.
    std::filesystem::path ServiceSettings::*file;
};

constexpr FileOption kFileOptions[] = {
    {"--store-config",
     "settings of the template store: \"store = postgresql\" and a \"connection\" string\n"
     "      for a store that many machines share; owned by root, mode 0600",
     "templates.db in the working directory", &ServiceSettings::storeSettings},
};

// Shared by the two errors of a number option, a missing value and an unusable one, so both state
// the same range.
std::string RangeOf(const NumberOption &option) {
    return "a whole number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
}

// The array size is deduced, so one function serves tables of different lengths. Names must match
// in full; an abbreviation gives null.
template <typename Option, std::size_t N>
const Option *Find(const Option (&options)[N], std::string_view name) {
    for (const Option &option : options)
        if (name == option.name) return &option;
    return nullptr;
}

}  // namespace

// Accepts "--log-files=7" and "--log-files 7" alike. The next word is taken as the value whatever
// it looks like, so "--log-files --help" is an error and not a request for help.
ParsedOptions ParseServiceOptions(int argc, const char *const *argv) {
    ServiceSettings settings;
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--help" || word == "-h") return ShowHelp{};
        std::string_view value;
        // Kept apart from value because "--log-files=" has a value that is empty; it must be
        // refused and not replaced by the next word.
        bool hasValue = false;
        // Splits at the first equals sign only, so "--store-config=a=b" names the file "a=b".
        if (const auto equals = word.find('='); equals != std::string_view::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            hasValue = true;
        }
        if (const FlagOption *flag = Find(kFlagOptions, word)) {
            if (hasValue) return OptionError{std::string(flag->name) + " takes no value"};
            flag->set(settings);
            continue;
        }
        const FileOption *fileOption = Find(kFileOptions, word);
        const NumberOption *option = Find(kOptions, word);
        if (fileOption == nullptr && option == nullptr)
            return OptionError{"unknown option " + std::string(word) + " (see --help)"};
        if (fileOption != nullptr) {
            if (!hasValue && i + 1 < argc) value = argv[++i];
            // Catches both a missing next word and nothing after the equals sign.
            if (value.empty()) return OptionError{std::string(fileOption->name) + " needs a file"};
            settings.*fileOption->file = value;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= argc) return OptionError{std::string(option->name) + " needs " + RangeOf(*option)};
            value = argv[++i];
        }
        long long number = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // from_chars stops at the first character that is no digit, so the end is compared too:
        // "10ms" would otherwise pass as 10. A number too large for long long comes back as an
        // error, and a leading space or plus sign is refused.
        if (error != std::errc() || end != value.data() + value.size() || number < option->min || number > option->max)
            return OptionError{std::string(option->name) + " needs " + RangeOf(*option)};
        option->set(settings, number);
    }
    return settings;
}

std::string ServiceOptionsHelp() {
    // A default-constructed object supplies the defaults that the number options print.
    const ServiceSettings defaults;
    std::string help = "Options:\n";
    for (const NumberOption &option : kOptions) {
        help += "  " + std::string(option.name) + " " + option.unit + "\n      " + option.help + "\n      (" +
                std::to_string(option.min) + " to " + std::to_string(option.max) + ", default " +
                std::to_string(option.get(defaults)) + ")\n";
    }
    auto paragraph = [&](const std::string &usage, const char *text, const char *withoutIt) {
        help += "  " + usage + "\n      " + text + "\n      (without it: " + withoutIt + ")\n";
    };
    for (const FileOption &option : kFileOptions)
        paragraph(std::string(option.name) + " FILE", option.help, option.withoutIt);
    for (const FlagOption &option : kFlagOptions) paragraph(option.name, option.help, option.withoutIt);
    help += "  -h, --help\n      this text\n";
    return help;
}

}  // namespace fpservice
