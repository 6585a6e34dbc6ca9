// A capture module that plays a script of capture and removal results in order.
#pragma once

#include "fake_ports.h"

namespace fakes {

struct Capture {
    Capture(int result_ = 0, int finger_ = 1, int quality_ = 50, bool waitForBreakOff_ = false,
            std::function<void()> during_ = {})
        : result(result_),
          finger(finger_),
          quality(quality_),
          waitForBreakOff(waitForBreakOff_),
          during(std::move(during_)) {}
    int result;  // capture result; 0 gives the print below
    int finger;
    int quality;
    bool waitForBreakOff;          // blocks until BreakOff, then -13
    std::function<void()> during;  // runs while the capture is in progress
};

struct ModeCall {
    int mode;
    std::string prompt;
};

class ScriptedModule : public fpservice::ModulePort {
public:
    std::deque<Capture> captures;  // an empty script times out
    std::deque<int> removals;      // an empty script: the finger has left
    std::vector<ModeCall> modes;
    std::atomic<int> captureCalls = 0;
    std::vector<int> budgetsMs;         // of every capture, in order
    std::atomic<bool> waiting = false;  // a capture blocks until BreakOff
    JsDevHANDLE handle{};

    ScriptedModule() { handle.hHandle = &handle; }

    int CountModules() override { return 1; }
    int Open(pJsDevHandle *device) override {
        *device = &handle;
        return 0;
    }
    int Close(pJsDevHandle) override { return 0; }
    int SetRunningMode(pJsDevHandle, int mode, int, int, int, const char *prompt) override {
        modes.push_back({mode, prompt ? prompt : ""});
        return 0;
    }
    int CaptureImage(pJsDevHandle, std::time_t, int budgetMs, ImageSpan image) override {
        ++captureCalls;
        budgetsMs.push_back(budgetMs);
        {
            // Like the capture library: a break-off counts only for a capture in progress.
            std::lock_guard lock(mutex_);
            brokeOff_ = false;
        }
        if (captures.empty()) return 11;
        const Capture next = captures.front();
        captures.pop_front();
        if (next.during) next.during();
        if (next.waitForBreakOff) {
            std::unique_lock lock(mutex_);
            waiting = true;
            brokenOff_.wait(lock, [this] { return brokeOff_; });
            waiting = false;
            return -13;
        }
        if (next.result == 0) DrawPrint(image, next.finger, next.quality);
        return next.result;
    }
    int WaitFingerRemoved(pJsDevHandle, std::time_t, int) override {
        if (removals.empty()) return 0;
        const int result = removals.front();
        removals.pop_front();
        return result;
    }
    void BreakOff() override {
        std::lock_guard lock(mutex_);
        brokeOff_ = true;
        brokenOff_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable brokenOff_;
    bool brokeOff_ = false;
};

}  // namespace fakes
