/*
 * Counts capture modules either from a comma-separated list in the environment or by comparing the
 * USB ids that sysfs shows for each device. Nothing is cached, so each call looks again.
 */
#include "module_discovery.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace fpservice {

namespace {

// A sysfs id file holds four hex digits and a newline; 0 when unreadable.
unsigned ReadHexId(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return 0;
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 16));
}

// Empty items are skipped: "a,,b" counts 2, and "" or "," counts 0.
int CountListEntries(std::string_view list)
{
    int count = 0;
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (!list.substr(0, comma).empty()) ++count;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return count;
}

}  // namespace

int CountUsbModules(const std::filesystem::path &sysfsUsbDevices)
{
    std::error_code error;
    int count = 0;
    // With the error code, a directory that cannot be opened gives an empty loop and a count of 0
    // instead of an exception. Entries without id files read as 0, which matches neither id.
    for (const auto &entry : std::filesystem::directory_iterator(sysfsUsbDevices, error)) {
        if (ReadHexId(entry.path() / "idVendor") == kModuleVendorId &&
            ReadHexId(entry.path() / "idProduct") == kModuleProductId)
            ++count;
    }
    return count;
}

int CountAttachedModules()
{
    // A variable that is set but empty means 0 modules; USB is not consulted then.
    if (const char *virtualModules = std::getenv("FINGERIO_VIRTUAL_MODULE"))
        return CountListEntries(virtualModules);
    return CountUsbModules("/sys/bus/usb/devices");
}

}  // namespace fpservice
