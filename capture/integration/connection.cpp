// The connection check every integration function starts with: open the session on
// demand and prove that the module answers.
#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/integration.h"
#include "integration/library_state.h"

using fingerio::integration::State;
using fingerio::result::kTakenApart;

namespace {

int Open(pJsDevHandle &device) {
    device = nullptr;
    return ZK_OpenDevice(&device);
}

int CheckLink(const JsDevHANDLE &device) { return ZK_CheckConnect(device.hHandle, device.dwAddr); }

}  // namespace

extern "C" int CheckDeviceConnect(void) {
    pJsDevHandle &device = State().device;
    // A session that another interface closed (or replaced) in the meantime is not ours
    // any more: the record it pointed to is gone.
    if (!fingerio::integration::SessionOpen())
        if (const int opened = Open(device); opened != 0) return opened;
    const int checked = CheckLink(*device);
    if (checked == 0 || checked == kTakenApart) return checked;
    ZK_CloseDevice(device);
    if (const int opened = Open(device); opened != 0) return opened;
    return CheckLink(*device);
}
