// The module session as the bus object sees it: open, delayed release, and the hold
// a running worker keeps on the session so that a release cannot pull it away.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "module_port.h"

namespace fpservice {

inline constexpr std::chrono::milliseconds kReleaseDelay{250};

// Runs a task after a delay without holding up the caller. Tests put in one that runs
// the task when they say so.
using DelayedRun = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
// On a detached thread of its own; at once when no thread can be started.
void RunOnTimerThread(std::chrono::milliseconds delay, std::function<void()> task);

class DeviceLifecycle {
public:
    explicit DeviceLifecycle(ModulePort &module, std::chrono::milliseconds releaseDelay = kReleaseDelay,
                             DelayedRun runLater = RunOnTimerThread);

    int zkfp_device_discover();
    // Opens the session (or takes over the one a pending release would close). 0 on success.
    int zkfp_open_device();
    // Closes the session after the release delay, through runLater; returns 0 at once. The close does not happen when
    // the session is opened again meanwhile, and waits for the end of a running worker's hold.
    int zkfp_release_device();

    // A worker's hold on the open session.
    class Lease {
    public:
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        pJsDevHandle device() const { return device_; }

    private:
        friend class DeviceLifecycle;
        struct Shared;
        Lease(std::shared_ptr<Shared> shared, pJsDevHandle device);
        std::shared_ptr<Shared> shared_;
        pJsDevHandle device_;
    };

    // A hold on the session when it is open.
    std::optional<Lease> Hold();

private:
    std::shared_ptr<Lease::Shared> shared_;
    std::chrono::milliseconds releaseDelay_;
    DelayedRun runLater_;
};

}  // namespace fpservice
