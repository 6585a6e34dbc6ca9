// The backends under the HID transport and the choice among them. Real modules go
// through hidapi (libusb back end); when FINGERIO_VIRTUAL_MODULE names one or more
// sockets (comma-separated), the virtual modules served there answer instead. Tests
// may install a backend of their own. The transport above is the same for all of them.
#pragma once

#include <memory>
#include <string>

#include "seam/hid_device.h"

namespace fingerio::hid {

// The backend in use: one installed by a test, else the virtual modules named by
// FINGERIO_VIRTUAL_MODULE, else hidapi.
std::shared_ptr<Backend> ActiveBackend();

// Installs a backend for this process (null restores the choice by environment).
// The caller keeps it alive while devices opened through it are open.
void InstallBackend(std::shared_ptr<Backend> backend);

std::unique_ptr<Backend> MakeHidapiBackend();
std::unique_ptr<Backend> MakeSocketBackend(const std::string &socketList);

}  // namespace fingerio::hid
