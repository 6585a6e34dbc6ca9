// The checks that the live-scan functions share: which session a channel names, and
// whether the session they need is open.
#pragma once

#include "fingerio/session.h"

namespace fingerio::livescan {

// The session of a channel: 0 the primary module, 1 the second.
struct Channel {
    int status;                  // LIVESCAN_OK, LIVESCAN_BAD_CHANNEL or LIVESCAN_ERR_NOT_INIT
    const JsDevHANDLE *session;  // set when the status is LIVESCAN_OK
};
Channel Open(int channel);

// LIVESCAN_OK when the primary session has a device, else LIVESCAN_ERR_NOT_INIT.
int PrimaryStatus();

}  // namespace fingerio::livescan
