// Opening and closing the module session: find a module over HID or USB mass storage,
// read its information page and keep the session records in pDevHandle and
// pDevHandle1.
#include <array>
#include <cstdio>
#include <utility>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "session/device_record.h"
#include "transport/device.h"

using fingerio::session::Record;

pJsDevHandle pDevHandle = nullptr;
pJsDevHandle pDevHandle1 = nullptr;

namespace fingerio::session {
namespace {

using result::kNoSession;
using result::kOpenFailed;
constexpr int kPacketSize = 128;
constexpr int kPacketSizeCode = 2;  // 32 << 2 = 128 bytes

// Reads the module's information page into the record; a table that fails its check
// word leaves the record's table fields empty and the session usable.
int ReadInformationPage(Record &record) {
    std::array<unsigned char, FINGERIO_INFO_PAGE_SIZE> page{};
    const int result = PSReadInfPage(record->hHandle, kSessionAddress, page.data());
    if (result != 0) return result;
    pJsDevHandle target = record.get();
    SetDeviceInfo(page.data(), target);
    return 0;
}

// A module whose transport opened: its record, filled from its information page.
int StartSession(void *transport, const char *announcement, Record &into) {
    std::puts(announcement);
    into = NewRecord(transport);
    return ReadInformationPage(into);
}

int OpenHid(int index, Record &into, const char *announcement) {
    void *transport = nullptr;
    if (OpenHIDDevice(&transport, index, kPacketSize) != 0) return kOpenFailed;
    return StartSession(transport, announcement, into);
}

int OpenUdisk(Record &into) {
    void *transport = nullptr;
    if (OpenDeviceEx(&transport, FINGERIO_KIND_UDISK, 0, 0, kPacketSizeCode, 0) != 0) return kOpenFailed;
    return StartSession(transport, "open Udisk device success\r", into);
}

void CloseRecord(pJsDevHandle &global) { Record closing(std::exchange(global, nullptr)); }

// Opens the sessions; on any failure the records made so far close with `primary` and
// `second` when the caller drops them.
int OpenSessions(Record &primary, Record &second) {
    const int hidModules = GetHidDeviceNum();
    if (hidModules <= 0) {
        // The mass-storage transport keeps one usbfs connection and opens the first
        // module it finds whatever the index: a second open would reach the same
        // module and cut the first session's connection. So no second module here.
        return OpenUdisk(primary);
    }
    if (const int result = OpenHid(0, primary, "open hid device success\r"); result != 0) return result;
    if (hidModules == 1) return 0;
    return OpenHid(1, second, "open hid device2 success\r");
}

}  // namespace
}  // namespace fingerio::session

using namespace fingerio::session;

extern "C" {

int Device_Init(void) {
    if (pDevHandle) return 0;
    // A second module left from an earlier session would be opened again below.
    CloseRecord(pDevHandle1);
    Record primary, second;
    if (const int result = OpenSessions(primary, second); result != 0) return result;
    pDevHandle = primary.release();
    pDevHandle1 = second.release();
    return 0;
}

int Device_Close(void) {
    if (!HasTransport(pDevHandle)) return kNoSession;
    std::printf("close device type = %d \r\n", GetDevType(pDevHandle->hHandle));
    CloseRecord(pDevHandle);
    return 0;
}

int ZK_OpenDevice(pJsDevHandle *Device) {
    const int result = Device_Init();
    if (result == 0 && Device) *Device = pDevHandle;
    return result;
}

int ZK_CloseDevice(pJsDevHandle) { return Device_Close(); }

}  // extern "C"
