#include "procedure.h"

#include <chrono>

namespace fpservice {

std::time_t GetCurTimeMs()
{
    using namespace std::chrono;
    return static_cast<std::time_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int getFigPos(std::string_view) { return 99; }

const ProcedureOutcome &OutcomeOf(std::span<const ProcedureOutcome> table, int result,
                                  const ProcedureOutcome &otherwise)
{
    for (const ProcedureOutcome &outcome : table)
        if (outcome.result == result) return outcome;
    return otherwise;
}

void Procedures::zkfp_stop_enroll()
{
    breakOffStatus = 1;
    module.BreakOff();
}

}  // namespace fpservice
