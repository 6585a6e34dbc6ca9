// Opening a HID module by its place in the enumeration, for callers that tell more
// than two modules apart.
#pragma once

#include <cstddef>

namespace fingerio::hid {

// Opens the module at `index` of the enumeration (bus order) as a kind-3 device object
// with the given packet size. The codes of OpenHIDDevice: 0; 6 null pHandle; 1 the
// backend did not start; 3 fewer modules; 4 the module would not open.
int OpenModuleAt(void **pHandle, std::size_t index, int packSize);

}  // namespace fingerio::hid
