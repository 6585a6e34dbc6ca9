/*
 * Keeps one module session open for its users and closes it only after a delay and once no worker
 * holds it. Opens, holds and closes meet in a Shared state under one mutex, where a generation
 * number tells a delayed close whether it is out of date. Timer tasks and leases share ownership
 * of that state, so it can outlive the DeviceLifecycle, but the ModulePort is only referenced and
 * must outlive them all.
 */
#include "device_lifecycle.h"

#include <system_error>
#include <thread>

#include "service_log.h"

namespace fpservice {

void RunOnTimerThread(std::chrono::milliseconds delay, std::function<void()> task) {
    try {
        std::thread([delay, task] {
            std::this_thread::sleep_for(delay);
            task();
        }).detach();
    } catch (const std::system_error &error) {
        quorin_log(quorin_log_level_debug, "timer thread failed (%s), running the task now", error.what());
        task();
    }
}

struct DeviceLifecycle::Lease::Shared {
    explicit Shared(ModulePort &port) : module(port) {}

    // Closes the session when generation `of` is still the current one and nobody holds
    // it; with a holder the close waits for the last hold to end.
    void CloseIfStill(std::uint64_t of) {
        std::lock_guard lock(mutex);
        if (!open) return;
        if (generation != of) {
            quorin_log(quorin_log_level_debug, "device close dropped: the module was opened again");
            return;
        }
        if (holders > 0) {
            quorin_log(quorin_log_level_debug, "device close waits for the running procedure");
            closeWanted = of;
            return;
        }
        CloseLocked();
    }

    // The caller must hold the mutex. The session counts as closed whatever the module returns.
    void CloseLocked() {
        const int result = module.Close(device);
        quorin_log(quorin_log_level_debug, "device closed, ret=%d", result);
        open = false;
        closeWanted.reset();
    }

    ModulePort &module;
    std::mutex mutex;
    pJsDevHandle device = nullptr;
    bool open = false;
    // Counts the opens, so that a delayed close knows whether a later open took over.
    std::uint64_t generation = 0;
    int holders = 0;
    std::optional<std::uint64_t> closeWanted;
};

DeviceLifecycle::DeviceLifecycle(ModulePort &module, std::chrono::milliseconds releaseDelay, DelayedRun runLater)
    : shared_(std::make_shared<Lease::Shared>(module)), releaseDelay_(releaseDelay), runLater_(std::move(runLater)) {}

int DeviceLifecycle::zkfp_device_discover() { return shared_->module.CountModules(); }

int DeviceLifecycle::zkfp_open_device() {
    std::lock_guard lock(shared_->mutex);
    pJsDevHandle device = nullptr;
    const int result = shared_->module.Open(&device);
    if (result != 0) return result;
    shared_->device = device;
    shared_->open = true;
    // A release at generation 1 followed by an open makes it 2, so the pending CloseIfStill(1)
    // does nothing.
    ++shared_->generation;
    shared_->closeWanted.reset();
    return 0;
}

int DeviceLifecycle::zkfp_release_device() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(shared_->mutex);
        generation = shared_->generation;
    }
    // Called with the mutex free: RunOnTimerThread may run the task at once on this thread, and
    // CloseIfStill locks the same mutex.
    runLater_(releaseDelay_, [shared = shared_, generation] { shared->CloseIfStill(generation); });
    return 0;
}

std::optional<DeviceLifecycle::Lease> DeviceLifecycle::Hold() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return std::nullopt;
    ++shared_->holders;
    return Lease(shared_, shared_->device);
}

DeviceLifecycle::Lease::Lease(std::shared_ptr<Shared> shared, pJsDevHandle device)
    : shared_(std::move(shared)), device_(device) {}

DeviceLifecycle::Lease::Lease(Lease &&other) noexcept : shared_(std::move(other.shared_)), device_(other.device_) {}

DeviceLifecycle::Lease::~Lease() {
    // A lease that was moved from has no state left and must not count down a second time.
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    // With closeWanted and generation both 3, the last lease closes the session; a reopening in
    // between clears closeWanted and keeps it open.
    if (--shared_->holders == 0 && shared_->open && shared_->closeWanted == shared_->generation) shared_->CloseLocked();
}

}  // namespace fpservice
