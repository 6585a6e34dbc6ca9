// Start-up of the service: connect to the system bus, export the object, own the name
// and serve until the process ends.
#pragma once

#include "module_port.h"

namespace fpservice {

// Returns only if the main loop ever ends; start-up failures exit with status 1.
int RunService(ModulePort &module, AlgorithmPort &algorithm);

}  // namespace fpservice
