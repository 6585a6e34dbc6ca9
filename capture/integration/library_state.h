// The process-wide state of the integration functions: the session they share, the
// algorithm's start, their break-off flag, their image and record buffers and the
// library's mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "fingerio/protocol.h"
#include "fingerio/session.h"

namespace fingerio::integration {

// The compressed image record goes into a buffer of this size (the record is 20480 bytes).
inline constexpr std::size_t kWsqBufferSize = 27000;

using ImageBuffer = std::array<std::uint8_t, FINGERIO_IMAGE_SIZE>;

struct LibraryState {
    // The session every function here uses; null until the first connection check.
    pJsDevHandle device = nullptr;
    std::once_flag algorithmStarted;
    // This unit's break-off flag, apart from the capture loop's: BreakOff sets both.
    std::atomic<int> breakOffStatus{0};
    std::array<ImageBuffer, 3> images{};
    std::array<std::uint8_t, kWsqBufferSize> wsqRecord{};
    // The length the module's image transfers report.
    int imageLength = FINGERIO_IMAGE_SIZE;
    // Held for the whole of the live match and of the key and data functions.
    std::mutex hmutex;

    LibraryState() = default;
    LibraryState(const LibraryState &) = delete;
    LibraryState &operator=(const LibraryState &) = delete;
    // Closes the session these functions opened, so that unloading the library leaves
    // no module connection or record behind.
    ~LibraryState();
};

LibraryState &State();

// Starts the algorithm once per process.
void StartAlgorithm();

// The capture budget of nTimeOut seconds in milliseconds, within what a capture takes.
int CaptureBudgetMs(int nTimeOut);

bool BreakOffRequested();
void ClearBreakOff();

// A session from an earlier connection check that is still the library's primary one.
bool SessionOpen();

// The session of the last successful connection check. Only valid after one.
const JsDevHANDLE &Device();

}  // namespace fingerio::integration
