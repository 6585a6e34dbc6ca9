#include "refusal_budget.h"

#include <utility>

namespace fpservice {

RefusalBudget::Verdict RefusalBudget::Admit(uid_t caller, Clock::time_point now) {
    auto found = windows_.find(caller);
    if (found == windows_.end()) {
        ForgetEndedWindows(now);
        found = windows_.emplace(caller, Window{now}).first;
    }
    Window &window = found->second;
    if (now - window.start >= kWindow) {
        window.start = now;
        window.lines = 0;
    }
    if (window.lines >= kLinesPerWindow) {
        ++window.heldBack;
        return {};
    }
    ++window.lines;
    return {true, std::exchange(window.heldBack, 0)};
}

// A window that has ended and holds back nothing tells nothing more: the caller starts
// afresh either way. One that holds back a count stays until the caller's next line.
void RefusalBudget::ForgetEndedWindows(Clock::time_point now) {
    std::erase_if(windows_, [now](const auto &entry) {
        return entry.second.heldBack == 0 && now - entry.second.start >= kWindow;
    });
}

}  // namespace fpservice
