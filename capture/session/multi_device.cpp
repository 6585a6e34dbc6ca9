// The multi-device interface: HID modules opened one by one and told apart by the
// name in their notepad.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codes/result_codes.h"
#include "fingerio/multi_device.h"
#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "session/device_record.h"
#include "transport/hid_modules.h"

namespace {

using fingerio::result::kFingerPresent;
using fingerio::session::kSessionAddress;

constexpr int kPacketSize = 128;
constexpr int kNamePage = 2;
constexpr std::size_t kVersionOffset = 36;
constexpr std::size_t kVersionLength = 8;

using Name = std::array<char, MULTI_DEVICE_NAME_SIZE + 1>;  // with room for a zero

// Opens the module at `index` of the enumeration. Every module is reached by its own
// place: OpenHIDDevice tells only the first from the second.
void *OpenModule(int index) {
    void *handle = nullptr;
    return fingerio::hid::OpenModuleAt(&handle, static_cast<std::size_t>(index), kPacketSize) == 0 ? handle : nullptr;
}

bool ReadName(void *handle, Name &name) {
    name.fill('\0');
    return PSReadInfo(handle, kSessionAddress, kNamePage, reinterpret_cast<unsigned char *>(name.data())) == 0;
}

// A list entry that says why a module has no name (cut to the entry, with its zero).
void PutReason(char *entry, const std::string &reason) { reason.copy(entry, MULTI_DEVICE_NAME_SIZE - 1); }

// The list entry of module `index`: its name, or why there is none.
void Describe(int index, char *entry) {
    void *handle = OpenModule(index);
    if (!handle) return PutReason(entry, "Open Device " + std::to_string(index) + " Error!");
    std::printf("open hid device %d success\r\n", index);
    Name name;
    if (ReadName(handle, name))
        std::memcpy(entry, name.data(), MULTI_DEVICE_NAME_SIZE);
    else
        PutReason(entry, "Get Device " + std::to_string(index) + " Name Error!");
    CloseHIDDevice(handle);
}

bool NameMatches(void *handle, const char *wanted) {
    Name name;
    return ReadName(handle, name) && std::strncmp(wanted, name.data(), MULTI_DEVICE_NAME_SIZE) == 0;
}

}  // namespace

extern "C" {

char **ZK_MultiDevice_GetList(void) {
    const int modules = GetHidDeviceNum();
    if (modules <= 0) return nullptr;
    const auto count = static_cast<std::size_t>(modules);
    // Each text is its own zeroed allocation, released one by one.
    auto list = std::make_unique<char *[]>(count + 1);
    for (std::size_t i = 0; i < count; ++i) list[i] = new char[MULTI_DEVICE_NAME_SIZE]();
    for (int i = 0; i < modules; ++i) Describe(i, list[static_cast<std::size_t>(i)]);
    return list.release();
}

int ZK_MultiDevice_ReleaseList(char **DeviceList) {
    if (!DeviceList) return 0;
    for (char **entry = DeviceList; *entry; ++entry) delete[] * entry;
    delete[] DeviceList;
    return 0;
}

int ZK_MultiDevice_Open(void **Handle, const char *DeviceName) {
    if (!Handle) return -1;
    const int modules = GetHidDeviceNum();
    for (int i = 0; i < modules; ++i) {
        void *handle = OpenModule(i);
        if (!handle) continue;
        if (!DeviceName || NameMatches(handle, DeviceName)) {
            *Handle = handle;
            return 0;
        }
        CloseHIDDevice(handle);
    }
    return -1;
}

int ZK_MultiDevice_Close(void *Handle) {
    CloseHIDDevice(Handle);
    return 0;
}

int ZK_MultiDevice_SetDevName(void *Handle, const char *DevName) {
    if (!DevName) return -1;
    // A shorter name is not read past its end: the page is filled with zeros after it.
    std::array<unsigned char, MULTI_DEVICE_NAME_SIZE> page{};
    std::memcpy(page.data(), DevName, strnlen(DevName, page.size()));
    return PSWriteInfo(Handle, kSessionAddress, kNamePage, page.data());
}

int ZK_MultiDevice_GetFingerPrint(void *Handle, unsigned char *pImage) {
    int length = 0;
    return PSGetRawImage(Handle, kSessionAddress, pImage, &length);
}

int ZK_MultiDevice_GetVersion(void *Handle, char *version) {
    std::array<unsigned char, FINGERIO_INFO_PAGE_SIZE> page{};
    if (!version || PSReadInfPage(Handle, kSessionAddress, page.data()) != 0) return -1;
    std::memcpy(version, page.data() + kVersionOffset, kVersionLength);
    return 0;
}

int ZK_MultiDevice_CheckFinger(void *Handle) { return PSDetectFP(Handle, kSessionAddress) == kFingerPresent ? 1 : 0; }

}  // extern "C"
