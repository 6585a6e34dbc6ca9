// fpservice: the fingerprint service on the system bus.
#include <cstdio>
#include <cstring>

#include "module_port.h"
#include "service_log.h"
#include "service_main.h"

namespace {

// The log is up before main, so that everything from the first line on is logged.
[[maybe_unused]] fpservice::Logger &earlyLog = fpservice::ServiceLogger();

constexpr const char *kUsage =
    "Usage: fpservice [--help]\n"
    "\n"
    "The fingerprint service: owns org.quorin.nelvar.service on the D-Bus system bus\n"
    "(DBUS_SYSTEM_BUS_ADDRESS overrides the bus) and enrols and verifies fingers with the\n"
    "capture module. Enrolled fingers go to templates.db in the working directory; the\n"
    "log goes to fp-Y-M-D.txt beside the program, else log/log-Y-M-D.txt, else\n"
    "/var/log/fp_log-Y-M-D.txt. It runs until it is stopped.\n";

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return fpservice::RunService(fpservice::SessionModule(), fpservice::Ridgematch());
}
