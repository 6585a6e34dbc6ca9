// The device kinds' dispatcher and the accessors that the packet layer routes on.
#include "transport/device.h"

#include "codes/result_codes.h"
#include "fingerio/serial.h"
#include "fingerio/usb.h"

using fingerio::result::kNoDevice;

namespace fingerio {

std::unique_ptr<tDevHandle> NewDeviceObject(int kind, int packSize) {
    return std::unique_ptr<tDevHandle>(new tDevHandle{kind, packSize, kAllOnes, kAllOnes, kAllOnes});
}

}  // namespace fingerio

extern "C" {

// Opens by kind with a packet size of 32 << nPackageSize. HID devices open through
// OpenHIDDevice.
int OpenDeviceEx(void **pHandle, int nDeviceType, int iCom, int iBaud, int nPackageSize, int iDevNum) {
    // Codes 0 to 3 are the packet sizes the module knows; another shift is no size.
    if (nPackageSize < 0 || nPackageSize > 3) return fingerio::result::kBadArgument;
    const int packetSize = 32 << nPackageSize;
    switch (nDeviceType) {
    case FINGERIO_KIND_USB_BULK:
        return OpenUSBEx(pHandle, iDevNum, packetSize);
    case FINGERIO_KIND_SERIAL:
        return OpenCOMEx(pHandle, iCom, iBaud, packetSize);
    case FINGERIO_KIND_UDISK:
        return OpenUDiskEx(pHandle, iDevNum, packetSize);
    default:
        return -1;
    }
}

// HID devices close through CloseHIDDevice: their handles are refused here.
int CloseDeviceEx(void *hHandle) {
    switch (GetDevType(hHandle)) {
    case FINGERIO_KIND_USB_BULK:
        return CloseUSBEx(hHandle);
    case FINGERIO_KIND_SERIAL:
        return CloseCOMEx(hHandle);
    case FINGERIO_KIND_UDISK:
        return CloseUDiskEx(hHandle);
    default:
        return kNoDevice;
    }
}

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

// Always one of each: a module that is missing shows when its open fails.
int GetUSNDevNums(void) { return 1; }
int GetUDiskNums(void) { return 1; }

}  // extern "C"
