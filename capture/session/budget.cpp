/*
 * Checks a fixed deadline against GetCurTimeMs and sleeps briefly between the polls of a wait.
 */
#include "session/budget.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "fingerio/protocol.h"

namespace fingerio::session {
namespace {

constexpr std::chrono::milliseconds kWaitPollPause{5};

}  // namespace

bool Budget::Spent() const { return GetCurTimeMs() >= deadline_; }

void Budget::PauseBeforeNextPoll() const {
    const long long left = deadline_ - GetCurTimeMs();
    if (left <= 0) return;
    // With 3 ms left the sleep asks for 3, not 5.
    std::this_thread::sleep_for(std::min(kWaitPollPause, std::chrono::milliseconds(left)));
}

}  // namespace fingerio::session
