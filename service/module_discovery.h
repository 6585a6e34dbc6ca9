// Counting the attached capture modules.
#pragma once

#include <filesystem>

namespace fpservice {

inline constexpr unsigned kModuleVendorId = 0x2d9a;
inline constexpr unsigned kModuleProductId = 0x00a0;

// USB devices under sysfsUsbDevices (normally /sys/bus/usb/devices) with the module's
// vendor and product id.
int CountUsbModules(const std::filesystem::path &sysfsUsbDevices);

// The modules the capture library would reach: the virtual modules named in
// FINGERIO_VIRTUAL_MODULE when it is set, otherwise the attached USB modules.
int CountAttachedModules();

}  // namespace fpservice
