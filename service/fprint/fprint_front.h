// The desktop's fingerprint API beside the service's own interface: its objects on the
// service's connection, and the name net.reactivated.Fprint when the bus grants it.
#pragma once

#include <gio/gio.h>

#include "device_gate.h"
#include "finger_watch.h"
#include "procedure.h"

namespace fpservice {

// Exports the Manager and the Device and asks for the name. Another owner of the name
// (fprintd) or a bus policy without it is logged, and the service goes on without this
// API. The objects live as long as the process.
void StartFprintFront(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures, FingerWatch &watch);

}  // namespace fpservice
