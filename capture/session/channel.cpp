/*
 * Turns a channel number into an open session; the number is tested before the session, so a bad
 * one is reported even when nothing is open.
 */
#include "session/channel.h"

#include "fingerio/livescan.h"
#include "session/device_record.h"

namespace fingerio::livescan {

Channel Open(int channel) {
    if (channel != 0 && channel != 1) return {LIVESCAN_BAD_CHANNEL, nullptr};
    const JsDevHANDLE *session = channel == 0 ? pDevHandle : pDevHandle1;
    if (!session::HasTransport(session)) return {LIVESCAN_ERR_NOT_INIT, nullptr};
    return {LIVESCAN_OK, session};
}

int PrimaryStatus() { return session::HasTransport(pDevHandle) ? LIVESCAN_OK : LIVESCAN_ERR_NOT_INIT; }

}  // namespace fingerio::livescan
