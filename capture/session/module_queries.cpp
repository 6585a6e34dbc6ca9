// Small questions to the session's modules: firmware version and finger presence.
#include <cstring>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/protocol.h"
#include "session/device_record.h"

using fingerio::result::kFingerPresent;
using fingerio::session::HasTransport;

extern "C" {

int FPModule_GetFirVersion(char *firVersion) {
    if (!HasTransport(pDevHandle)) return -1;
    if (firVersion) std::memcpy(firVersion, pDevHandle->SoftwareVersion, sizeof pDevHandle->SoftwareVersion);
    return 0;
}

int FPModule_CheckFinger(int channel) {
    const JsDevHANDLE *session = channel == 0 ? pDevHandle : channel == 1 ? pDevHandle1 : nullptr;
    if (!HasTransport(session)) return -1;
    return PSDetectFP(session->hHandle, session->dwAddr) == kFingerPresent ? 1 : 0;
}

}  // extern "C"
