// The module as the procedures use it, watched for what the desktop's API shows of the
// sensor: whether a capture waits for a finger, and whether a captured finger has not
// been seen lifted since.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "module_port.h"

namespace fpservice {

class FingerWatch final : public ModulePort {
public:
    // changed(needed, present) runs on the thread that changed them.
    using Listener = std::function<void(bool needed, bool present)>;

    explicit FingerWatch(ModulePort &module) : module_(module) {}
    // Set once, before any procedure runs.
    void Listen(Listener listener) { listener_ = std::move(listener); }

    bool FingerNeeded() const { return needed_; }
    bool FingerPresent() const { return present_; }
    // A procedure ended: nothing waits for a finger, and none is taken to lie there.
    void Reset() { Set(false, false); }

    int CountModules() override { return module_.CountModules(); }
    int Open(pJsDevHandle *device) override { return module_.Open(device); }
    int Close(pJsDevHandle device) override { return module_.Close(device); }
    int SetRunningMode(pJsDevHandle device, int mode, int finger1, int finger2, int buzzer,
                       const char *prompt) override {
        return module_.SetRunningMode(device, mode, finger1, finger2, buzzer, prompt);
    }
    int CaptureImage(pJsDevHandle device, std::time_t startMs, int budgetMs, ImageSpan image) override {
        Set(true, false);
        const int result = module_.CaptureImage(device, startMs, budgetMs, image);
        Set(false, result == 0);
        return result;
    }
    int WaitFingerRemoved(pJsDevHandle device, std::time_t startMs, int budgetMs) override {
        const int result = module_.WaitFingerRemoved(device, startMs, budgetMs);
        if (result == 0) Set(false, false);
        return result;
    }
    void BreakOff() override { module_.BreakOff(); }

private:
    void Set(bool needed, bool present) {
        const bool neededChanged = needed_.exchange(needed) != needed;
        const bool presentChanged = present_.exchange(present) != present;
        const bool changed = neededChanged || presentChanged;
        if (changed && listener_) listener_(needed, present);
    }

    ModulePort &module_;
    Listener listener_;
    std::atomic<bool> needed_{false};
    std::atomic<bool> present_{false};
};

}  // namespace fpservice
