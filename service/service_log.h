// The service's diagnostic log: one time-stamped line per call on standard error and
// in a daily file, chosen once at start-up among a few places.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fpservice {

enum quorin_log_level {
    quorin_log_level_trace = 0,
    quorin_log_level_debug = 1,
    quorin_log_level_info = 2,
    quorin_log_level_warn = 3,
    quorin_log_level_error = 4,
    quorin_log_level_critical = 5,
};

// Milliseconds since the epoch; the log asks this for every line so that tests can
// move time across midnight.
using LogClock = std::function<std::int64_t()>;
std::int64_t SystemClockMs();

// A local date and time with its millisecond part.
struct MyDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;

    static MyDate FromEpochMs(std::int64_t ms);
    bool SameDay(const MyDate &other) const;
    // "<prefix>-<year>-<month>-<day>.txt", the numbers without leading zeros.
    std::string logFilePath(std::string_view prefix) const;
};

// The tag of a logger: the file part of a source name, cut at its first dot.
std::string LoggerTag(std::string_view name);

// Caller text for a log line: cut to maxBytes at a character boundary, "..." marking a cut.
inline constexpr std::size_t kExcerptMaxBytes = 64;
std::string LogExcerpt(std::string_view text, std::size_t maxBytes = kExcerptMaxBytes);

// The message as it goes into a line: control characters (C0, DEL, C1), bytes that are
// not UTF-8 and the backslash written as escapes, so that no message can end its line
// or start another; at most maxBytes long, never cut inside an escape or a character.
std::string EscapedMessage(std::string_view message, std::size_t maxBytes);

// The directory of the running program, without a trailing slash ("" when unknown).
std::string ExecutableDir();

// Where the log file may go, in the order tried: beside the program, log/ under the
// working directory, /var/log.
std::vector<std::string> LogPrefixes(std::string_view executableDir, std::string_view resDir);

// How many daily files the service's log keeps, the current one included, unless the
// service is told otherwise.
inline constexpr std::size_t kDailyFilesKept = 30;

class Logger {
public:
    // errorCopy receives the standard error copy of every line (stderr in the service).
    explicit Logger(std::string_view name, LogClock clock = SystemClockMs, FILE *errorCopy = stderr);

    // Prints the log mode lines and opens the file under the first usable prefix.
    void init(std::string_view res_dir);
    void initWithPrefixes(const std::vector<std::string> &prefixes);

    void debug(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void error(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void vwrite(const char *levelText, const char *fmt, va_list args);

    // Keeps the newest `count` daily files under the log's prefix and removes older ones,
    // now and whenever a new day's file opens. Until it is called nothing is removed:
    // the log opens before the service has read how many files to keep.
    void SetDailyFilesKept(std::size_t count);

    bool IsOpen() const;
    // The file the next line goes to ("" when none is open).
    std::string CurrentFilePath() const;

private:
    bool OpenFor(const MyDate &date);
    void RemoveOldFiles() const;

    struct FileCloser {
        void operator()(FILE *file) const { std::fclose(file); }
    };

    std::string ns_;
    LogClock clock_;
    FILE *errorCopy_;
    mutable std::mutex mutex_;
    std::unique_ptr<FILE, FileCloser> file_;
    std::string prefix_;
    MyDate fileDate_;
    std::optional<std::size_t> dailyFilesKept_;
};

// The process's one logger, tag "logger", set up on first use.
Logger &ServiceLogger();

void quorin_log(quorin_log_level level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace fpservice
