// What the service's two bus fronts (its own interface and the desktop's fingerprint
// API) share of the one module: who keeps its session open, and the one procedure that
// may run at a time across both.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "device_lifecycle.h"

namespace fpservice {

class DeviceGate {
public:
    enum class Front { kOwnInterface, kDesktop };

    explicit DeviceGate(DeviceLifecycle &lifecycle) : lifecycle_(lifecycle) {}

    int CountModules() { return lifecycle_.zkfp_device_discover(); }

    // Opens the session for a front (at once when it is open already); 0 or the module's
    // result. Main loop thread only, as are Release and IsOpenFor.
    int Open(Front front);
    // The front no longer needs the session; it closes after the release delay when the
    // other front does not need it either.
    void Release(Front front);
    bool IsOpenFor(Front front) const { return openFor_[Index(front)]; }

    // A worker's hold on the open session.
    std::optional<DeviceLifecycle::Lease> Hold() { return lifecycle_.Hold(); }

    // The procedure slot: TryTake marks it taken unless a procedure runs; Free from any
    // thread, after running what was asked to happen whenever a procedure ends (set once,
    // before any procedure runs).
    bool TryTake();
    void Free() {
        if (ended_) ended_();
        busy_ = false;
    }
    void OnProcedureEnd(std::function<void()> ended) { ended_ = std::move(ended); }
    bool Busy() const { return busy_; }

private:
    static std::size_t Index(Front front) { return static_cast<std::size_t>(front); }

    DeviceLifecycle &lifecycle_;
    std::array<bool, 2> openFor_{};
    std::atomic<bool> busy_{false};
    std::function<void()> ended_;
};

}  // namespace fpservice
