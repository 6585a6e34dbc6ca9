#include "procedure.h"

#include <chrono>

namespace fpservice {

std::time_t GetCurTimeMs()
{
    using namespace std::chrono;
    return static_cast<std::time_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int getFigPos(std::string_view) { return 99; }

void Procedures::zkfp_stop_enroll()
{
    breakOffStatus = 1;
    module.BreakOff();
}

}  // namespace fpservice
