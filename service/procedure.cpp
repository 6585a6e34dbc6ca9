/*
 * Holds what the procedures have in common: a clock, the choice of an outcome by result, and
 * stopping, where one thread sets a flag that another sees before and during its wait on the
 * module.
 */
#include "procedure.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace fpservice {

std::time_t GetCurTimeMs() {
    using namespace std::chrono;
    return static_cast<std::time_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int getFigPos(std::string_view) { return 99; }

const ProcedureOutcome &OutcomeOf(std::span<const ProcedureOutcome> table, int result,
                                  const ProcedureOutcome &otherwise) {
    for (const ProcedureOutcome &outcome : table)
        if (outcome.result == result) return outcome;
    return otherwise;
}

void Procedures::zkfp_stop_enroll() {
    breakOffStatus = 1;
    module.BreakOff();
}

// The relay looks at the flag every 50 ms. When wait returns, the jthread's destructor requests
// its stop, which wakes it at once, and joins it, so no BreakOff comes from it afterwards.
int Procedures::UnlessStopped(const std::function<int()> &wait) {
    static constexpr auto kRelayPeriod = std::chrono::milliseconds(50);
    if (breakOffStatus != 0) return ERR_BREAKOFF;
    const std::jthread relay([this](std::stop_token running) {
        std::mutex mutex;
        std::condition_variable_any tick;
        std::unique_lock lock(mutex);
        while (!tick.wait_for(lock, running, kRelayPeriod, [&running] { return running.stop_requested(); }))
            if (breakOffStatus != 0) module.BreakOff();
    });
    return wait();
}

}  // namespace fpservice
