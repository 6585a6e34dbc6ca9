/*
 * Turns each printf-style call into one escaped, time-stamped line, copies it to an optional
 * stream and appends it to a file named after the local date. Set-up tries a list of path prefixes
 * and stays with the first whose file opens. After that vwrite builds its line without the lock,
 * then takes it to write and, on a new day, to open the next file. The mutex guards the open file,
 * its date, its prefix and the number of files kept. OpenFor and RemoveOldFiles do not lock, so
 * their callers must hold it.
 */
#include "service_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <tuple>

#include "text_units.h"

namespace fpservice {

namespace {

// The size counts the terminating NUL, so a formatted message keeps at most 4095 bytes.
constexpr std::size_t kMessageBufferSize = 4096;
constexpr std::size_t kTagMax = 63;
constexpr std::size_t kPrefixMax = 255;
constexpr std::size_t kExePathMax = 256;
constexpr std::string_view kEllipsis = "...";

// Opens the file for appending, created 0600. Never through a symbolic link and only a
// regular file, so that nobody can point the log at another file or at a pipe that
// would block every line.
FILE *OpenLogFile(const std::string &path) {
    // O_NONBLOCK stops the open itself from waiting on a pipe that has no reader, and O_CLOEXEC
    // keeps the descriptor out of programs the process starts.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Setting the flags to O_APPEND alone also ends the non-blocking mode of the open.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return nullptr;
    }
    FILE *file = fdopen(fd, "a");
    // A stream owns the descriptor only once fdopen has succeeded; until then it has to be closed
    // by hand.
    if (file == nullptr) close(fd);
    return file;
}

// The date in a daily file's name "<base>-<year>-<month>-<day>.txt", when it is one.
std::optional<std::tuple<int, int, int>> DateOfDailyFile(std::string_view name, std::string_view base) {
    if (name.size() <= base.size() + 1 || name.substr(0, base.size()) != base || name[base.size()] != '-')
        return std::nullopt;
    name.remove_prefix(base.size() + 1);
    std::array<int, 3> numbers{};
    // For base "fp" and "fp-2024-3-7.txt" the loop sees "2024-3-7.txt": it reads 2024 and "-", 3
    // and "-", then 7 and ".txt".
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), numbers[i]);
        if (error != std::errc() || end == name.data()) return std::nullopt;
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
        const std::string_view separator = i + 1 < numbers.size() ? "-" : ".txt";
        if (name.substr(0, separator.size()) != separator) return std::nullopt;
        name.remove_prefix(separator.size());
    }
    // Anything after the ending, as in "fp-2024-3-7.txt.bak", means the file is not one of the
    // log's own and must not be removed.
    if (!name.empty()) return std::nullopt;
    return std::tuple{numbers[0], numbers[1], numbers[2]};
}

}  // namespace

// The limit covers the kept text alone: with maxBytes 64 a cut result can be 67 bytes long, the
// three dots included.
std::string LogExcerpt(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::string excerpt;
    ForEachTextUnit(text, [&](const TextUnit &unit) {
        if (excerpt.size() + unit.bytes.size() > maxBytes) return false;
        excerpt += unit.bytes;
        return true;
    });
    return excerpt + std::string(kEllipsis);
}

std::string EscapedMessage(std::string_view message, std::size_t maxBytes) {
    std::string escaped;
    ForEachTextUnit(message, [&](const TextUnit &unit) {
        std::array<char, 8> code{};
        std::string_view piece = unit.bytes;
        if (!unit.valid || (unit.IsControl() && unit.character < 0x80)) {
            // Without the cast a byte from 0x80 up could be sign-extended, and 0xFF would print as
            // FFFFFFFF.
            std::snprintf(code.data(), code.size(), "\\x%02X", static_cast<unsigned char>(unit.bytes[0]));
            piece = code.data();
        } else if (unit.IsControl()) {
            std::snprintf(code.data(), code.size(), "\\u%04X", static_cast<unsigned>(unit.character));
            piece = code.data();
        } else if (unit.character == '\\') {
            // Doubling the backslash keeps escapes unambiguous: the typed text \x0A comes out as
            // \\x0A, while a real newline comes out as \x0A.
            piece = "\\\\";
        }
        // The size is tested on the escaped piece, not the source bytes, since a newline grows
        // from one byte to four.
        if (escaped.size() + piece.size() > maxBytes) return false;
        escaped += piece;
        return true;
    });
    return escaped;
}

std::int64_t SystemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

MyDate MyDate::FromEpochMs(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    // The _r form fills the caller's own struct, so threads that log at once do not share one
    // static buffer.
    localtime_r(&seconds, &local);
    MyDate date;
    // The C library counts years from 1900 and months from 0.
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    date.millisecond = static_cast<std::int32_t>(ms % 1000);
    return date;
}

bool MyDate::SameDay(const MyDate &other) const {
    return year == other.year && month == other.month && day == other.day;
}

std::string MyDate::logFilePath(std::string_view prefix) const {
    return std::string(prefix) + "-" + std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
           ".txt";
}

std::string LoggerTag(std::string_view name) {
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // Without a dot, find gives npos and substr keeps the whole name; "src/logger.cpp" becomes
    // "logger".
    name = name.substr(0, name.find('.'));
    return std::string(name.substr(0, kTagMax));
}

std::string ExecutableDir() {
    std::array<char, kExePathMax> path{};
    // readlink writes no terminating NUL, so the text's end is known from the returned length
    // alone.
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string_view text(path.data(), static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(text.substr(0, slash));
}

// A date is appended to each prefix later: with resDir "log" the second one leads to files such as
// log/log-2024-3-7.txt.
std::vector<std::string> LogPrefixes(std::string_view executableDir, std::string_view resDir) {
    auto limited = [](std::string text) { return text.substr(0, kPrefixMax); };
    return {limited(std::string(executableDir) + "/fp"), limited(std::string(resDir) + "/log"), "/var/log/fp_log"};
}

Logger::Logger(std::string_view name, LogClock clock, FILE *errorCopy)
    : ns_(LoggerTag(name)), clock_(std::move(clock)), errorCopy_(errorCopy) {}

void Logger::init(std::string_view res_dir) {
    const char *mode = std::getenv("QV_LOG_MODE");
    if (mode == nullptr) mode = "0";
    std::printf("log_mode:%s\n", mode);
    std::printf("log_mode:%d\n", std::atoi(mode));
    std::fflush(stdout);
    initWithPrefixes(LogPrefixes(ExecutableDir(), res_dir));
}

void Logger::initWithPrefixes(const std::vector<std::string> &prefixes) {
    std::lock_guard lock(mutex_);
    const MyDate today = MyDate::FromEpochMs(clock_());
    for (const std::string &prefix : prefixes) {
        // Set before the attempt because OpenFor builds the file name from prefix_.
        prefix_ = prefix;
        if (OpenFor(today)) return;
    }
}

bool Logger::OpenFor(const MyDate &date) {
    fileDate_ = date;
    // The new file is opened first; reset then closes the one from the day before. On failure no
    // file is left open.
    file_.reset(OpenLogFile(date.logFilePath(prefix_)));
    if (file_ == nullptr) return false;
    RemoveOldFiles();
    return true;
}

void Logger::SetDailyFilesKept(std::size_t count) {
    std::lock_guard lock(mutex_);
    // Zero is raised to one, since keeping none would delete the very file that is being written.
    dailyFilesKept_ = std::max<std::size_t>(count, 1);
    if (file_) RemoveOldFiles();
}

void Logger::RemoveOldFiles() const {
    if (!dailyFilesKept_) return;
    namespace fs = std::filesystem;
    const fs::path prefix(prefix_);
    const std::string base = prefix.filename().string();
    // A prefix without a slash has an empty parent path, which cannot be listed, so the working
    // directory is named explicitly.
    const fs::path dir = prefix.has_parent_path() ? prefix.parent_path() : fs::path(".");
    std::vector<std::pair<std::tuple<int, int, int>, fs::path>> daily;
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
        // symlink_status looks at the entry itself, so a link with a daily name counts as a file
        // and removal takes the link, not its target.
        const fs::file_type type = entry->symlink_status(error).type();
        if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
        if (const auto date = DateOfDailyFile(entry->path().filename().string(), base))
            daily.emplace_back(*date, entry->path());
    }
    if (daily.size() <= *dailyFilesKept_) return;
    // Dates compare as numbers, newest first. As text, 2024-9-30 would wrongly count as newer than
    // 2024-10-1.
    std::sort(daily.begin(), daily.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = *dailyFilesKept_; i < daily.size(); ++i) fs::remove(daily[i].second, error);
}

bool Logger::IsOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::string Logger::CurrentFilePath() const {
    std::lock_guard lock(mutex_);
    return file_ ? fileDate_.logFilePath(prefix_) : std::string();
}

void Logger::vwrite(const char *levelText, const char *fmt, va_list args) {
    // Without an open file the line is dropped altogether, the error copy included.
    if (!IsOpen()) return;
    const MyDate now = MyDate::FromEpochMs(clock_());
    std::array<char, kMessageBufferSize> message{};
    std::vsnprintf(message.data(), message.size(), fmt, args);
    // Escaping can lengthen the message, so it is limited again: 2000 newlines would need 8000
    // bytes and end after 1023 whole escapes, 4092 bytes.
    const std::string escaped = EscapedMessage(message.data(), kMessageBufferSize - 1);

    // The extra 128 bytes hold the rest of the line: 23 for a time with a four-digit year, 5 for
    // the level, up to 63 for the tag, three bars, the newline and the NUL.
    std::array<char, kMessageBufferSize + 128> line{};
    std::snprintf(line.data(), line.size(), "%d-%02d-%02d %02d:%02d:%02d.%03d|%s|%s|%s\n", now.year, now.month, now.day,
                  now.hour, now.minute, now.second, now.millisecond, levelText, ns_.c_str(), escaped.c_str());

    // The standard error copy goes out before the lock, so a slow file never holds it up.
    if (errorCopy_ != nullptr) {
        std::fputs(line.data(), errorCopy_);
        std::fflush(errorCopy_);
    }

    std::lock_guard lock(mutex_);
    // Tested again because IsOpen released the lock, and another thread may have changed the file
    // since.
    if (!file_) return;
    if (!now.SameDay(fileDate_) && !OpenFor(now)) return;
    std::fputs(line.data(), file_.get());
    // Flushed line by line, so that an abrupt end of the process leaves no finished line in the
    // stream's buffer.
    std::fflush(file_.get());
}

void Logger::debug(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite("debug", fmt, args);
    va_end(args);
}

void Logger::error(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vwrite("error", fmt, args);
    va_end(args);
}

Logger &ServiceLogger() {
    // The language runs this initialiser once even when several threads log first at the same
    // moment; the others wait for it.
    static Logger *logger = [] {
        // Never destroyed: worker threads may still log while the process exits.
        auto *created = new Logger("logger.cpp");
        created->init("log");
        return created;
    }();
    return *logger;
}

void quorin_log(quorin_log_level, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ServiceLogger().vwrite("debug", fmt, args);
    va_end(args);
}

}  // namespace fpservice
