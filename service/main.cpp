// fpservice: the fingerprint service on the system bus.
#include "module_port.h"
#include "service_log.h"
#include "service_main.h"

namespace {

// The log is up before main, so that everything from the first line on is logged.
[[maybe_unused]] fpservice::Logger &earlyLog = fpservice::ServiceLogger();

constexpr const char *kUsage =
    "Usage: fpservice [OPTIONS]\n"
    "\n"
    "The fingerprint service: owns org.quorin.nelvar.service on the D-Bus system bus\n"
    "(DBUS_SYSTEM_BUS_ADDRESS overrides the bus) and enrols and verifies fingers with the\n"
    "capture module. Enrolled fingers go to templates.db in the working directory, or to\n"
    "a PostgreSQL store that many machines share (--store-config); the log goes to\n"
    "fp-Y-M-D.txt beside the program, else log/log-Y-M-D.txt, else\n"
    "/var/log/fp_log-Y-M-D.txt, one file a day. It runs until it is stopped, and leaves\n"
    "with status 1 when its bus connection is lost.\n";

}  // namespace

int main(int argc, char **argv) {
    fpservice::ServiceMain(argc, argv, kUsage, fpservice::SessionModule(), fpservice::Ridgematch());
}
