// Small questions to the session's modules: firmware version and finger presence.
#include <cstring>

#include "codes/result_codes.h"
#include "fingerio/command_api.h"
#include "fingerio/livescan.h"
#include "fingerio/protocol.h"
#include "session/channel.h"
#include "session/device_record.h"

using fingerio::result::kFingerPresent;
using fingerio::session::HasTransport;

extern "C" {

int FPModule_GetFirVersion(char *firVersion) {
    if (!HasTransport(pDevHandle)) return -1;
    // A null buffer is allowed and turns the call into a test for an open transport. Otherwise the
    // whole field is copied, so the caller needs room for all of SoftwareVersion.
    if (firVersion) std::memcpy(firVersion, pDevHandle->SoftwareVersion, sizeof pDevHandle->SoftwareVersion);
    return 0;
}

int FPModule_CheckFinger(int channel) {
    const auto [status, session] = fingerio::livescan::Open(channel);
    if (status != LIVESCAN_OK) return -1;
    // An answer other than kFingerPresent counts as no finger; -1 is kept for a channel that did
    // not open.
    return PSDetectFP(session->hHandle, session->dwAddr) == kFingerPresent ? 1 : 0;
}

}  // extern "C"
