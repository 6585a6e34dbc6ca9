// The device object behind every handle, as the library sees it inside.
#pragma once

#include <cstdint>
#include <memory>

#include "fingerio/transport.h"

namespace fingerio {

// The "no device" value of every handle field.
inline void *const kAllOnes = reinterpret_cast<void *>(~std::uintptr_t{0});

inline bool IsNoDevice(const void *handle) { return handle == nullptr || handle == kAllOnes; }

// The device object of a handle, or null for "no device".
inline tDevHandle *DeviceOf(void *handle) { return IsNoDevice(handle) ? nullptr : static_cast<tDevHandle *>(handle); }

// A new device object of a kind, with the handle fields all ones.
std::unique_ptr<tDevHandle> NewDeviceObject(int kind, int packSize);

}  // namespace fingerio
