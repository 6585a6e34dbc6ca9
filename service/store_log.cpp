#include "store_log.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace fpservice {

namespace {

void ToStandardError(const char *line) { std::fprintf(stderr, "%s\n", line); }

std::atomic<StoreLogSink> sink{ToStandardError};

// Longer lines are cut: a store's line names a row or a server's message, never a file.
constexpr std::size_t kMostLineBytes = 1024;

}  // namespace

void SetStoreLogSink(StoreLogSink newSink) { sink = newSink != nullptr ? newSink : ToStandardError; }

void StoreLog(const char *fmt, ...) {
    std::array<char, kMostLineBytes> line;
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line.data(), line.size(), fmt, args);
    va_end(args);
    sink.load()(line.data());
}

}  // namespace fpservice
