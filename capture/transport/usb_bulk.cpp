// Device kind 0: a module on USB bulk endpoints. Every transfer is announced by a vendor
// control request carrying its length, then moves on bulk endpoint 1.
#include <unistd.h>

#include <array>
#include <cerrno>
#include <span>

#include "codes/result_codes.h"
#include "transport/device.h"
#include "transport/usb_connection.h"

namespace fingerio::usb {
namespace {

using result::kAnnouncementFailed;
using result::kBadArgument;
using result::kOpenFailed;

// Sent as the request number of the announcement: 0 goes ahead of commands, 1 ahead of data and
// images in either direction.
constexpr int kAnnounceCommand = 0;
constexpr int kAnnounceData = 1;
constexpr int kAnnounceRequestType = 0xC0;  // device to host, vendor, device
// With 500 ms for each attempt, a module that keeps timing out holds the caller for about 50
// seconds.
constexpr int kAnnounceAttempts = 100;
constexpr int kAnnounceTimeoutMs = 500;
// Only the answer's size counts as the acknowledgement; its two bytes are not examined.
constexpr int kAnnounceAnswer = 2;
constexpr int kCommandTimeoutMs = 10000;
constexpr int kBlockTimeoutMs = 8000;

// A device that is gone fails every further attempt at once: no point in asking again.
bool DeviceGone(int error) { return error == ENODEV || error == ESHUTDOWN || error == EBADF; }

bool BadBuffer(const void *data, int length) { return length < 0 || (length > 0 && !data); }

// The two overloads differ in constness, so Announced yields a read-only span for BulkOut and a
// writable one for BulkIn from the same template code.
std::span<const std::uint8_t> Bytes(const unsigned char *data, int length) {
    return {data, static_cast<std::size_t>(length)};
}
std::span<std::uint8_t> Bytes(unsigned char *data, int length) { return {data, static_cast<std::size_t>(length)}; }

// The announcement, then `parts` equal bulk transfers of the whole length.
template <class Data, class Move>
int Announced(int request, Data *data, int length, int parts, int timeoutMs, Move move) {
    // Checked before the announcement, so that the module is not told of a transfer that cannot
    // follow.
    if (BadBuffer(data, length)) return kBadArgument;
    if (!SendCtrlPackage(request, length)) return kAnnouncementFailed;
    // Four parts of 4096 bytes are 1024 each, at offsets 0, 1024, 2048 and 3072. A length of 0 is
    // still announced, and the empty transfers after it then move nothing.
    const int part = length / parts;
    // One announcement covers all parts. The first part that fails ends the loop, and its code is
    // returned.
    for (int i = 0; i < parts; ++i)
        if (const int result = move(Bytes(data + i * part, part), timeoutMs); result != 0) return result;
    return 0;
}

}  // namespace
}  // namespace fingerio::usb

using namespace fingerio;
using namespace fingerio::usb;

extern "C" {

int OpenUSBEx(void **pHandle, int nDevNum, int PackSize) {
    if (!pHandle) return result::kBadArgument;
    // Closed before the search, so a failed open leaves neither the old connection nor a new one.
    CloseCurrent();
    pusb_device_t device = pusb_search_open(FINGERIO_USB_BULK_VENDOR, FINGERIO_USB_BULK_PRODUCT, nDevNum);
    if (!device) return result::kOpenFailed;
    // The module is used as the kernel enumerated it: no interface claimed.
    Replace(device);
    *pHandle = NewDeviceObject(FINGERIO_KIND_USB_BULK, PackSize).release();
    return 0;
}

int CloseUSBEx(void *hHandle) {
    tDevHandle *object = DeviceOf(hHandle);
    // Refuses a handle of another kind before touching the shared connection or freeing the
    // object.
    if (object && object->nDeviceType != FINGERIO_KIND_USB_BULK) return result::kNoDevice;
    CloseCurrent();
    delete object;
    return 0;
}

// Returns 1 when the module acknowledged and 0 otherwise; Announced turns the 0 into
// kAnnouncementFailed. The connection is held through all attempts, so the device stays open even
// if another thread closes it meanwhile.
int SendCtrlPackage(int nRequestType, int nCmdLen) {
    const Connection connection = Current();
    if (!connection) return 0;
    for (int attempt = 0; attempt < kAnnounceAttempts; ++attempt) {
        std::array<unsigned char, kAnnounceAnswer> answer{};
        // The length travels in the request's 16-bit value field, which takes its low 16 bits:
        // 4096 goes as 0x1000.
        const int result = pusb_control_msg(connection.get(), kAnnounceRequestType, nRequestType, nCmdLen & 0xFFFF, 0,
                                            answer.data(), kAnnounceAnswer, kAnnounceTimeoutMs);
        if (result == kAnnounceAnswer) return 1;
        // errno has a meaning only after a negative result. A short answer, or an error such as a
        // time-out, leads to another attempt.
        if (result < 0 && DeviceGone(errno)) break;
    }
    return 0;
}

// Moves the data without announcing it, unlike the USB... functions below. A time-out of 0 selects
// the wrapper's single-request path with its own limit, and so it does in BulkRecvPackage.
int BulkSendPackage(const unsigned char *DataBuf, int nLen, int nTimeOut) {
    if (BadBuffer(DataBuf, nLen)) return result::kBadArgument;
    return BulkOut(Bytes(DataBuf, nLen), nTimeOut);
}

int BulkRecvPackage(unsigned char *DataBuf, int nLen, int nTimeOut) {
    if (BadBuffer(DataBuf, nLen)) return result::kBadArgument;
    return BulkIn(Bytes(DataBuf, nLen), nTimeOut);
}

int USBDownData(void *, const unsigned char *DataBuf, int nLen) {
    return Announced(kAnnounceCommand, DataBuf, nLen, 1, kCommandTimeoutMs, BulkOut);
}

int USBGetData(void *, unsigned char *DataBuf, int nLen, int) {
    return Announced(kAnnounceData, DataBuf, nLen, 1, kCommandTimeoutMs, BulkIn);
}

// Differs from USBDownData in the announcement, which is the one for data, and in the shorter
// time-out.
int USBDownData1(void *, const unsigned char *image, int nLen) {
    return Announced(kAnnounceData, image, nLen, 1, kBlockTimeoutMs, BulkOut);
}

// Reads in two equal transfers after one announcement: 20000 bytes come as 10000 and 10000.
int USBGetImage(void *, unsigned char *DataBuf, int nLen) {
    return Announced(kAnnounceData, DataBuf, nLen, 2, kBlockTimeoutMs, BulkIn);
}

// Writes in four equal transfers after one announcement: 20000 bytes go as four times 5000.
int USBDownImage(void *, const unsigned char *image, int nLen) {
    return Announced(kAnnounceData, image, nLen, 4, kBlockTimeoutMs, BulkOut);
}

void dDelay(int nTimes) {
    // The unit is microseconds, so 1000 waits at least a millisecond. Zero and negative values
    // return at once; a negative one would become a huge unsigned delay in the cast.
    if (nTimes > 0) usleep(static_cast<useconds_t>(nTimes));
}

}  // extern "C"
