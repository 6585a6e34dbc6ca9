#include "device_gate.h"

namespace fpservice {

int DeviceGate::Open(Front front) {
    // Opening an open session is harmless and cancels a release that is still pending.
    const int result = lifecycle_.zkfp_open_device();
    if (result == 0) openFor_[Index(front)] = true;
    return result;
}

void DeviceGate::Release(Front front) {
    if (!std::exchange(openFor_[Index(front)], false)) return;
    for (const bool open : openFor_)
        if (open) return;
    lifecycle_.zkfp_release_device();
}

bool DeviceGate::TryTake() {
    bool expected = false;
    return busy_.compare_exchange_strong(expected, true);
}

}  // namespace fpservice
