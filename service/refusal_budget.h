// How many log lines one caller's refused calls may write: a few in each window of
// time. What is held back is counted and told with the caller's next line, so that a
// flood of refusals is seen in the log without filling it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>

namespace fpservice {

class RefusalBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLinesPerWindow = 10;
    static constexpr std::chrono::seconds kWindow{60};

    struct Verdict {
        bool log = false;  // whether this refusal gets its line
        int heldBack = 0;  // refusals of the caller not logged since its last line
    };

    // The caller is a Unix user; callers whose user is unknown share one budget.
    Verdict Admit(uid_t caller, Clock::time_point now);

    // How many callers have a window open (the map never outgrows the callers of one window).
    std::size_t Tracked() const { return windows_.size(); }

private:
    struct Window {
        Clock::time_point start;
        int lines = 0;
        int heldBack = 0;
    };
    void ForgetEndedWindows(Clock::time_point now);

    std::map<uid_t, Window> windows_;
};

}  // namespace fpservice
