// A caller's time budget: a number of milliseconds counted from a millisecond clock
// value (GetCurTimeMs) that the caller took, so that one budget can span several calls.
#pragma once

namespace fingerio::session {

class Budget {
public:
    Budget(long long startMs, long long timeoutMs) : deadline_(startMs + timeoutMs) {}

    bool Spent() const;

    // Pauses before the next poll of a wait, so that a wait does not keep a core busy.
    // Short against a placement, and never past the budget.
    void PauseBeforeNextPoll() const;

private:
    long long deadline_;
};

}  // namespace fingerio::session
