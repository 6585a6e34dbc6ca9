#include "service_log.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <ctime>

namespace fpservice {

namespace {

constexpr std::size_t kMessageBufferSize = 4096;
constexpr std::size_t kTagMax = 63;
constexpr std::size_t kPrefixMax = 255;
constexpr std::size_t kExePathMax = 256;

}  // namespace

std::int64_t SystemClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

MyDate MyDate::FromEpochMs(std::int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    MyDate date;
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = local.tm_sec;
    date.millisecond = static_cast<std::int32_t>(ms % 1000);
    return date;
}

bool MyDate::SameDay(const MyDate &other) const
{
    return year == other.year && month == other.month && day == other.day;
}

std::string MyDate::logFilePath(std::string_view prefix) const
{
    return std::string(prefix) + "-" + std::to_string(year) + "-" + std::to_string(month) + "-" +
           std::to_string(day) + ".txt";
}

std::string LoggerTag(std::string_view name)
{
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    name = name.substr(0, name.find('.'));
    return std::string(name.substr(0, kTagMax));
}

std::string ExecutableDir()
{
    std::array<char, kExePathMax> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string_view text(path.data(), static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(text.substr(0, slash));
}

std::vector<std::string> LogPrefixes(std::string_view executableDir, std::string_view resDir)
{
    auto limited = [](std::string text) { return text.substr(0, kPrefixMax); };
    return {limited(std::string(executableDir) + "/fp"), limited(std::string(resDir) + "/log"),
            "/var/log/fp_log"};
}

Logger::Logger(std::string_view name, LogClock clock, FILE *errorCopy)
    : ns_(LoggerTag(name)), clock_(std::move(clock)), errorCopy_(errorCopy)
{
}

void Logger::init(std::string_view res_dir)
{
    const char *mode = std::getenv("QV_LOG_MODE");
    if (mode == nullptr) mode = "0";
    std::printf("log_mode:%s\n", mode);
    std::printf("log_mode:%d\n", std::atoi(mode));
    std::fflush(stdout);
    initWithPrefixes(LogPrefixes(ExecutableDir(), res_dir));
}

void Logger::initWithPrefixes(const std::vector<std::string> &prefixes)
{
    std::lock_guard lock(mutex_);
    const MyDate today = MyDate::FromEpochMs(clock_());
    for (const std::string &prefix : prefixes) {
        prefix_ = prefix;
        if (OpenFor(today)) return;
    }
}

bool Logger::OpenFor(const MyDate &date)
{
    fileDate_ = date;
    file_.reset(std::fopen(date.logFilePath(prefix_).c_str(), "a"));
    return file_ != nullptr;
}

bool Logger::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::string Logger::CurrentFilePath() const
{
    std::lock_guard lock(mutex_);
    return file_ ? fileDate_.logFilePath(prefix_) : std::string();
}

void Logger::vwrite(const char *levelText, const char *fmt, va_list args)
{
    if (!IsOpen()) return;
    const MyDate now = MyDate::FromEpochMs(clock_());
    std::array<char, kMessageBufferSize> message{};
    std::vsnprintf(message.data(), message.size(), fmt, args);

    std::array<char, kMessageBufferSize + 128> line{};
    std::snprintf(line.data(), line.size(), "%d-%02d-%02d %02d:%02d:%02d.%03d|%s|%s|%s\n", now.year,
                  now.month, now.day, now.hour, now.minute, now.second, now.millisecond, levelText,
                  ns_.c_str(), message.data());

    // The standard error copy goes out before the lock, so a slow file never holds it up.
    if (errorCopy_ != nullptr) {
        std::fputs(line.data(), errorCopy_);
        std::fflush(errorCopy_);
    }

    std::lock_guard lock(mutex_);
    if (!file_) return;
    if (!now.SameDay(fileDate_) && !OpenFor(now)) return;
    std::fputs(line.data(), file_.get());
    std::fflush(file_.get());
}

void Logger::debug(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vwrite("debug", fmt, args);
    va_end(args);
}

void Logger::error(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vwrite("error", fmt, args);
    va_end(args);
}

Logger &ServiceLogger()
{
    static Logger *logger = [] {
        // Never destroyed: worker threads may still log while the process exits.
        auto *created = new Logger("logger.cpp");
        created->init("log");
        return created;
    }();
    return *logger;
}

void quorin_log(quorin_log_level, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    ServiceLogger().vwrite("debug", fmt, args);
    va_end(args);
}

}  // namespace fpservice
