#include "integration/library_state.h"

#include <algorithm>
#include <climits>

#include "fingerio/integration.h"
#include "fingerio/session.h"
#include "ridgematch.h"

namespace fingerio::integration {
namespace {

// Static storage: the buffers exist from load to unload without an allocation.
LibraryState gState;

}  // namespace

LibraryState::~LibraryState() {
    // Only a session that is still the library's primary one is ours to close: another
    // interface may have closed and reopened it meanwhile.
    if (SessionOpen()) ZK_CloseDevice(device);
    device = nullptr;
}

LibraryState &State() { return gState; }

void StartAlgorithm() {
    std::call_once(gState.algorithmStarted, [] { FP_Begin(); });
}

int CaptureBudgetMs(int nTimeOut) { return static_cast<int>(std::clamp<long long>(1000LL * nTimeOut, 0, INT_MAX)); }

bool BreakOffRequested() { return gState.breakOffStatus.load(std::memory_order_acquire) != 0; }
void ClearBreakOff() { gState.breakOffStatus.store(0, std::memory_order_release); }

bool SessionOpen() { return gState.device && gState.device == pDevHandle; }

const JsDevHANDLE &Device() { return *gState.device; }

}  // namespace fingerio::integration

extern "C" int BreakOff(void) {
    GetImageOneTime_BreakOff();
    fingerio::integration::State().breakOffStatus.store(1, std::memory_order_release);
    return 0;
}
