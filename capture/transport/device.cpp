// The device kinds' dispatcher and the accessors that the packet layer routes on.
#include "transport/device.h"

#include "codes/result_codes.h"

using fingerio::result::kNoDevice;
using fingerio::result::kOpenFailed;

extern "C" {

// Opens by kind with a packet size of 32 << nPackageSize. HID devices open through
// OpenHIDDevice.
int OpenDeviceEx(void **, int nDeviceType, int, int, int, int) {
    switch (nDeviceType) {
    case FINGERIO_KIND_USB_BULK:
    case FINGERIO_KIND_SERIAL:
    case FINGERIO_KIND_UDISK:
        // USB bulk, serial and mass-storage modules have not been reached by this
        // library yet: their opens find nothing.
        return kOpenFailed;
    default:
        return -1;
    }
}

// HID devices close through CloseHIDDevice, and no device of another kind can be open
// yet, so every handle given here is refused.
int CloseDeviceEx(void *) { return kNoDevice; }

int GetDevType(void *hHandle) {
    tDevHandle *device = fingerio::DeviceOf(hHandle);
    return device ? device->nDeviceType : -1;
}

int GetDevPacketSize(void *hHandle) {
    tDevHandle *device = fingerio::DeviceOf(hHandle);
    return device ? device->nPackSize : -1;
}

int SetDevPacketSize(void *hHandle, int PackSize) {
    tDevHandle *device = fingerio::DeviceOf(hHandle);
    if (!device) return -1;
    device->nPackSize = PackSize;
    return 0;
}

int GetUSNDevNums(void) { return 1; }
int GetUDiskNums(void) { return 1; }

}  // extern "C"
