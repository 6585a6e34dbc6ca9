// Driving the capture library by hand: its diagnostics kept off standard output, and a
// long call shown with a progress line that Ctrl-C stops.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "command.h"

namespace fptool {

// The library prints its diagnostics on standard output. From here on they go to
// standard error, and the returned stream (null when it cannot be kept) is the real
// standard output, for the command's own results alone.
std::FILE *KeepStandardOutputForResults();

enum class WaitEnd { kFinished, kInterrupted, kLimitReached };

// Runs `call` on a worker thread. From its first second on, a line on standard error
// counts the seconds it takes. Ctrl-C, or the end of `limit`, calls `stop` once, which
// must make `call` return soon; the wait lasts until it has returned.
WaitEnd WaitWithProgress(const Command &command, const std::function<void()> &call, const std::function<void()> &stop,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace fptool
