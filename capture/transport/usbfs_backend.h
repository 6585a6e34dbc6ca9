// The systems under the usbfs layer and the choice among them: the kernel's usbfs, or,
// when FINGERIO_VIRTUAL_MODULE names sockets, a USB tree whose nodes are the virtual
// modules served there. Tests may install a system of their own.
#pragma once

#include <memory>
#include <string>

#include "seam/usbfs_system.h"

namespace fingerio::usbfs {

// The root of every device search.
inline constexpr const char *kUsbPath = "/dev/bus/usb";

std::shared_ptr<System> ActiveSystem();
void InstallSystem(std::shared_ptr<System> system);

std::unique_ptr<System> MakeKernelSystem();
std::unique_ptr<System> MakeVirtualSystem(const std::string &socketList);

}  // namespace fingerio::usbfs
