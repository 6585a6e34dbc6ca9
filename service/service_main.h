// Start-up of the service: connect to the system bus, export the object, own the name
// and serve until the process ends.
#pragma once

#include "module_port.h"
#include "service_settings.h"

namespace fpservice {

// Serves until the process is stopped. Start-up failures exit with status 1, and so
// does the loss of the bus connection, so that the service manager starts it again.
[[noreturn]] void RunService(ModulePort &module, AlgorithmPort &algorithm, const ServiceSettings &settings);

// The main of the service and its test builds: reads the options (help or an error
// ends the process) and runs the service on the module and algorithm.
[[noreturn]] void ServiceMain(int argc, const char *const *argv, const char *usage, ModulePort &module,
                              AlgorithmPort &algorithm);

}  // namespace fpservice
