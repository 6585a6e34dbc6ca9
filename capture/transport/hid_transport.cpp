// Device kind 3: a module that speaks in HID feature reports with identifier 1, and
// the boot loader's HID device.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "codes/result_codes.h"
#include "transport/device.h"
#include "transport/hid_backend.h"
#include "transport/hid_modules.h"

namespace fingerio {
namespace {

constexpr std::uint8_t kReportId = 1;
constexpr int kReportSize = 256;
// One byte of each report is the identifier, so 255 of its 256 bytes are left for data.
constexpr int kReportPayload = kReportSize - 1;
constexpr int kImageParts = 30;
// With the identifier in front, the longest boot packet takes 251 bytes and still fits one
// 256-byte report.
constexpr int kMaxBootPacket = 250;

using result::kBadArgument;
using result::kModuleNotOpened;
using result::kNoDevice;
using result::kNoModuleAttached;
using result::kOpenFailed;
using result::kPacketTooLong;
using result::kTransferFailed;

// What hDevice of a kind-3 device object holds: the open device and the backend that
// was started for it.
struct OpenHid {
    // Kept so that Exit reaches the same backend whose Init was called, even if InstallBackend has
    // put another in use since. Members are destroyed in reverse order, so the device goes before
    // its backend.
    std::shared_ptr<hid::Backend> backend;
    std::unique_ptr<hid::Device> device;
};

// Null for "no device" and for an object without an open device. The cast relies on Adopt having
// filled hDevice; the kind is not checked here, so callers must pass a kind-3 object.
hid::Device *HidOf(tDevHandle *object) {
    if (!object || IsNoDevice(object->hDevice)) return nullptr;
    return static_cast<OpenHid *>(object->hDevice)->device.get();
}

std::unique_ptr<tDevHandle> NewHidObject(int packSize) { return NewDeviceObject(FINGERIO_KIND_HID, packSize); }

// Hands the open device to the object; from here on the object owns it.
void *Adopt(tDevHandle &object, std::shared_ptr<hid::Backend> backend, std::unique_ptr<hid::Device> device) {
    object.hDevice = new OpenHid{std::move(backend), std::move(device)};
    return &object;
}

// Shared by the module and boot loader close calls. It frees the device object itself, so the
// handle must not be used afterwards.
int CloseHid(void *hHandle) {
    if (IsNoDevice(hHandle)) return 1;
    std::unique_ptr<tDevHandle> object(static_cast<tDevHandle *>(hHandle));
    if (!IsNoDevice(object->hDevice)) {
        std::unique_ptr<OpenHid> open(static_cast<OpenHid *>(object->hDevice));
        // The device closes before Exit, because the last Exit of the hidapi backend shuts down
        // the library that the close still needs.
        open->device.reset();
        open->backend->Exit();
        object->hDevice = kAllOnes;
    }
    return 0;
}

int SendReport(void *hHandle, std::span<const std::uint8_t> report) {
    hid::Device *device = HidOf(DeviceOf(hHandle));
    if (!device) return kNoDevice;
    // Only a negative result counts as failure; the number of bytes sent is not compared with the
    // report's size.
    return device->SendFeatureReport(report) < 0 ? kTransferFailed : 0;
}

}  // namespace
}  // namespace fingerio

namespace fingerio::hid {

// Each return after a successful Init either calls Exit or hands the backend to the object, which
// keeps the count of users balanced. On failure the device object is freed by its unique_ptr.
int OpenModuleAt(void **pHandle, std::size_t index, int packSize) {
    if (!pHandle) return kBadArgument;
    auto object = NewHidObject(packSize);
    auto backend = ActiveBackend();
    if (backend->Init() != 0) return kOpenFailed;
    const auto paths = backend->Enumerate(FINGERIO_HID_VENDOR, FINGERIO_HID_PRODUCT);
    // The index counts from 0: with two modules found, index 2 is refused and index 1 is the last
    // valid one. *pHandle keeps its old value here, whereas a failed open sets it to null.
    if (paths.size() <= index) {
        backend->Exit();
        return kNoModuleAttached;
    }
    auto device = backend->OpenPath(paths[index]);
    if (!device) {
        std::puts("unable to open device");
        backend->Exit();
        *pHandle = nullptr;
        return kModuleNotOpened;
    }
    *pHandle = Adopt(*object.release(), std::move(backend), std::move(device));
    return 0;
}

}  // namespace fingerio::hid

using namespace fingerio;

extern "C" {

int GetHidDeviceNum(void) {
    // No Init is needed first: the hidapi backend starts the library for the enumeration alone
    // when nothing is open.
    auto backend = hid::ActiveBackend();
    return static_cast<int>(backend->Enumerate(FINGERIO_HID_VENDOR, FINGERIO_HID_PRODUCT).size());
}

int OpenHIDDevice(void **pHandle, int nDevNum, int PackSize) {
    if (nDevNum < 0) return kBadArgument;
    // Only two places can be reached: 0 opens the first module and every higher number the second,
    // so 5 means index 1. Other places need OpenModuleAt.
    return hid::OpenModuleAt(pHandle, nDevNum == 0 ? 0 : 1, PackSize);
}

int CloseHIDDevice(void *hHandle) { return CloseHid(hHandle); }

int HIDCtrlSendData(void *hHandle, unsigned char *pData, int nLength, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    // The caller supplies the identifier in byte 0, and the buffer must hold at least a whole
    // report of 256 bytes.
    if (!pData || pData[0] != kReportId || nLength < kReportSize) return kBadArgument;
    return SendReport(hHandle, {pData, static_cast<std::size_t>(nLength)});
}

// *pnLength is the buffer's capacity on entry and the number of bytes received on success; on
// failure it is unchanged. Byte 0 must already hold the identifier, since that tells hidapi which
// report to fetch.
int HIDCtrlRevData(void *hHandle, unsigned char *pData, int *pnLength, int) {
    hid::Device *device = HidOf(DeviceOf(hHandle));
    if (IsNoDevice(hHandle)) return kNoDevice;
    if (!pData || !pnLength || pData[0] != kReportId || *pnLength < kReportSize) return kBadArgument;
    if (!device) return kNoDevice;
    const int count = device->GetFeatureReport({pData, static_cast<std::size_t>(*pnLength)});
    if (count < 0) return kTransferFailed;
    *pnLength = count;
    return 0;
}

// Splits the data into reports of 255 bytes each: 600 bytes go out as 255, 255 and 90. Every
// report is sent at full size, and the receiver is not told how long the last piece is.
int HIDCtrlSendDataLong(void *hHandle, const unsigned char *pData, int nLength, int nTimeOut) {
    if (nLength <= 0) return 0;
    if (!pData) return kBadArgument;
    // The buffer is zeroed once: the bytes after a short last piece keep what the
    // report before carried.
    std::array<std::uint8_t, kReportSize> report{};
    for (int offset = 0; offset < nLength; offset += kReportPayload) {
        const int piece = std::min(kReportPayload, nLength - offset);
        report[0] = kReportId;
        std::memcpy(report.data() + 1, pData + offset, static_cast<std::size_t>(piece));
        const int result = HIDCtrlSendData(hHandle, report.data(), kReportSize, nTimeOut);
        // Stops at the first failure; the pieces before it have already been sent.
        if (result != 0) return result;
    }
    return 0;
}

// Reads the image as 30 equal parts, each straight into its place in pBuf. HIDCtrlRevData refuses
// parts under 256 bytes, so lLen must be at least 7680. With 7700 the parts are still 256 bytes
// and the last 20 bytes stay untouched.
int HIDGetImage(void *hHandle, unsigned char *pBuf, int lLen) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    if (!pBuf || lLen < kImageParts) return kBadArgument;
    const int partSize = lLen / kImageParts;
    for (int part = 0; part < kImageParts; ++part) {
        unsigned char *into = pBuf + part * partSize;
        // The request needs the identifier in the part's first byte, which is therefore
        // overwritten before the read.
        into[0] = kReportId;
        int count = partSize;
        const int result = HIDCtrlRevData(hHandle, into, &count, 0);
        if (result != 0) return result;
        // A short part would leave a gap before the next one, so the whole image fails.
        if (count != partSize) return kTransferFailed;
    }
    return 0;
}

// Follows the steps of OpenModuleAt but opens by vendor and product, not by path. Every failure
// returns -1 and leaves *pHandle unchanged.
int OpenHIDBootDevice(void **pHandle, int nDevNum, int PackSize) {
    if (nDevNum < 0 || !pHandle) return -1;
    auto object = NewHidObject(PackSize);
    auto backend = hid::ActiveBackend();
    if (backend->Init() != 0) return -1;
    backend->Enumerate(0, 0);
    auto device = backend->Open(FINGERIO_BOOT_VENDOR, FINGERIO_BOOT_PRODUCT);
    if (!device) {
        std::puts("unable to open device");
        backend->Exit();
        return -1;
    }
    *pHandle = Adopt(*object.release(), std::move(backend), std::move(device));
    return 0;
}

int CloseHIDBootDevice(void *hHandle) { return CloseHid(hHandle); }

// One exchange: a zero-padded request report goes out, then one report is read as the answer. What
// reaches ReceiveData starts with the answer's byte 0, the identifier's place, not with its
// payload.
int HIDCommunicate(void *handle, const unsigned char *SenData, int nSendDataLen, unsigned char *ReceiveData,
                   int nReceiveLen, int) {
    if (nSendDataLen > kMaxBootPacket) return kPacketTooLong;
    // A null pointer is accepted only with a length of 0.
    if (nSendDataLen < 0 || (nSendDataLen > 0 && !SenData) || nReceiveLen < 0 || (nReceiveLen > 0 && !ReceiveData))
        return kBadArgument;
    std::array<std::uint8_t, kReportSize> report{};
    report[0] = kReportId;
    std::copy_n(SenData, nSendDataLen, report.begin() + 1);
    int result = HIDCtrlSendData(handle, report.data(), kReportSize, 0);
    if (result != 0) return result;
    std::array<std::uint8_t, kReportSize> answer{};
    answer[0] = kReportId;
    int count = kReportSize;
    result = HIDCtrlRevData(handle, answer.data(), &count, 0);
    if (result != 0) return result;
    // The answer buffer holds one report: no more than that is copied.
    std::copy_n(answer.begin(), std::min(nReceiveLen, kReportSize), ReceiveData);
    return 0;
}

}  // extern "C"
