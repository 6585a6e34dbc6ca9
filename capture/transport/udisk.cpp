// Device kind 2: a module that enumerates as USB mass storage. The module protocol
// travels inside Bulk-Only Transport: a command wrapper with one of two vendor SCSI
// operations, the data, and a status wrapper, all on bulk endpoint 1.
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "codes/result_codes.h"
#include "transport/byte_order.h"
#include "transport/device.h"
#include "transport/usb_connection.h"
#include "transport/usbfs_backend.h"

namespace fingerio::udisk {
namespace {

using namespace fingerio::result;

// Layout of the wrapper: signature at 0, tag at 4, little-endian length at 8, flags at 12, logical
// unit at 13, command length at 14, then 16 bytes of command block from 15, so 15 + 16 = 31.
constexpr std::size_t kWrapperSize = 31;
// Signature at 0, tag at 4, residue at 8 and the one-byte outcome at 12, which makes 13.
constexpr std::size_t kStatusSize = 13;
constexpr std::uint8_t kFlagsToHost = 0x80;
constexpr std::uint8_t kFlagsToModule = 0x00;
constexpr std::uint8_t kCommandBlockLength = 10;
constexpr std::uint8_t kOperationRead = 0x85;
constexpr std::uint8_t kOperationWrite = 0x86;
constexpr char kSignature[] = "USBC";
constexpr char kTag[] = "Syno";
constexpr int kInterface = 0;
constexpr int kWrapperTimeoutMs = 10000;
constexpr int kReadWrapperTimeoutMs = 8000;
constexpr int kDataTimeoutMs = 10000;
constexpr int kStatusTimeoutMs = 10000;
constexpr int kControlAttempts = 10;
constexpr int kControlTimeoutMs = 500;

using Wrapper = std::array<std::uint8_t, kWrapperSize>;
using Status = std::array<std::uint8_t, kStatusSize>;

// The array starts zeroed, so the command block carries only the operation byte, and bytes 16 to
// 30 stay 0. A length of 512 (0x200) is stored at offsets 8 to 11 as 00 02 00 00.
Wrapper CommandWrapper(int length, std::uint8_t flags, std::uint8_t operation) {
    Wrapper wrapper{};
    // The count of 4 leaves out the string's terminating zero, and so does the tag's copy below.
    std::memcpy(wrapper.data(), kSignature, 4);
    std::memcpy(wrapper.data() + 4, kTag, 4);
    byteorder::PutLe32(wrapper.data() + 8, static_cast<std::uint32_t>(length));
    wrapper[12] = flags;
    wrapper[13] = 0;  // logical unit
    wrapper[14] = kCommandBlockLength;
    wrapper[15] = operation;
    return wrapper;
}

// Byte 3 is where a status signature ends in 'S'. An all-zero status, as ReadStatus returns when
// nothing arrived, fails on that byte although its outcome byte reads 0.
bool StatusPassed(const Status &status) { return status[3] == 'S' && status[12] == 0; }
bool TagMatches(const Status &status) { return std::memcmp(status.data() + 4, kTag, 4) == 0; }

// A write's status echoes the wrapper's first twelve bytes, signature "USBS" and the
// asked length in the residue field included.
bool WriteStatusGood(const Status &status, const Wrapper &wrapper) {
    // Only three signature bytes are compared, because the fourth differs by design: 'C' in the
    // wrapper, 'S' in the status.
    return StatusPassed(status) && std::memcmp(status.data(), wrapper.data(), 3) == 0 && TagMatches(status) &&
           std::memcmp(status.data() + 8, wrapper.data() + 8, 4) == 0;
}

Status ReadStatus() {
    Status status{};
    usb::BulkIn(status, kStatusTimeoutMs);  // a status that did not come fails its check
    return status;
}

// A null buffer is accepted with length 0, since the data stage is then skipped and the pointer is
// not used.
bool BadBuffer(const void *data, int length) { return length < 0 || (length > 0 && !data); }

}  // namespace
}  // namespace fingerio::udisk

using namespace fingerio;
using namespace fingerio::udisk;

extern "C" {

int OpenUDiskEx(void **pHandle, int nDevNum, int PackSize) {
    // From the next line on the shared connection is gone, so an open that fails in the search
    // leaves no connection, and *pHandle stays as it was.
    if (!pHandle) return kBadArgument;
    usb::CloseCurrent();
    // The search does not use nDevNum: the first device with this identity is opened.
    pusb_device_t device = pusb_search_open(FINGERIO_UDISK_VENDOR, FINGERIO_UDISK_PRODUCT, nDevNum);
    if (!device) return kOpenFailed;
    // The storage driver lets go of the interface, which then is ours to claim; a claim
    // that fails shows when the first transfer does.
    pusb_ioctl(device, kInterface, static_cast<int>(USBDEVFS_DISCONNECT), nullptr);
    // The wait must lie between the detach and the claim, because the kernel refuses a claim while
    // another driver still holds the interface.
    usbfs::ActiveSystem()->AwaitDriverRelease();
    pusb_claim_interface(device, kInterface);
    // From here the shared connection owns the device and closes it when its last user lets go.
    // The device object made next does not receive the pointer.
    usb::Replace(device);
    *pHandle = NewDeviceObject(FINGERIO_KIND_UDISK, PackSize).release();
    return 0;
}

int CloseUDiskEx(void *hHandle) {
    // A handle of another kind is turned away before anything is closed or freed. If DeviceOf
    // yields null, the connection is still closed, and deleting null does nothing.
    tDevHandle *object = DeviceOf(hHandle);
    if (object && object->nDeviceType != FINGERIO_KIND_UDISK) return kNoDevice;
    usb::CloseCurrent();
    delete object;
    return 0;
}

// Runs wrapper, data and status strictly in that order and stops at the first stage that fails,
// each with its own result code. The handle is ignored; the transfer goes over whatever connection
// is current.
int UDiskSendData(void *, const unsigned char *pBuf, int nLength, int) {
    if (BadBuffer(pBuf, nLength)) return kBadArgument;
    const Wrapper wrapper = CommandWrapper(nLength, kFlagsToModule, kOperationWrite);
    if (usb::BulkOut(wrapper, kWrapperTimeoutMs) != 0) {
        std::printf("1...UDiskDownData fail!\n");
        for (std::uint8_t byte : wrapper) std::printf("0x%02X ", byte);
        std::printf("\n");
        return kUdiskWriteWrapperFailed;
    }
    // With length 0 there is no data stage: the wrapper announces 0 bytes and the status follows
    // at once.
    if (nLength > 0 && usb::BulkOut({pBuf, static_cast<std::size_t>(nLength)}, kDataTimeoutMs) != 0)
        return kUdiskWriteDataFailed;
    return WriteStatusGood(ReadStatus(), wrapper) ? 0 : kUdiskWriteStatusBad;
}

// The length behind pnLength is only read. No received count is written back, because BulkIn
// succeeds only when exactly the asked number of bytes came.
int UDiskRevData(void *, unsigned char *DataBuf, int *pnLength, int) {
    if (!pnLength || BadBuffer(DataBuf, *pnLength)) return kBadArgument;
    const int length = *pnLength;
    const Wrapper wrapper = CommandWrapper(length, kFlagsToHost, kOperationRead);
    if (usb::BulkOut(wrapper, kReadWrapperTimeoutMs) != 0) {
        std::printf("1...UDiskGetData fail!\n");
        return kUdiskReadWrapperFailed;
    }
    if (length > 0 && usb::BulkIn({DataBuf, static_cast<std::size_t>(length)}, kDataTimeoutMs) != 0)
        return kUdiskReadDataFailed;
    // A read's status need not echo the residue.
    const Status status = ReadStatus();
    return StatusPassed(status) && TagMatches(status) ? 0 : kUdiskReadStatusBad;
}

// Reads the image as two complete exchanges, each with its own wrapper and status. For 1000 bytes,
// 500 go to Img and 500 to Img + 500. A failure in the first is reported as kUdiskImageReadFailed,
// while the second returns UDiskRevData's own code.
int UDiskGetImage(void *hHandle, unsigned char *Img, int lLen) {
    if (BadBuffer(Img, lLen)) return kBadArgument;
    // Not const, because UDiskRevData takes a pointer to it; the value is unchanged when the
    // second call uses it.
    int half = lLen / 2;
    if (UDiskRevData(hHandle, Img, &half, 0) != 0) return kUdiskImageReadFailed;
    return UDiskRevData(hHandle, Img + half, &half, 0);
}

// The counterpart of UDiskGetImage: two full write exchanges, the second sent only if the module
// confirmed the first with a good status.
int UDiskDownImage(void *hHandle, const unsigned char *Img, int lLen) {
    if (BadBuffer(Img, lLen)) return kBadArgument;
    const int half = lLen / 2;
    if (UDiskSendData(hHandle, Img, half, 0) != 0) return kUdiskImageWriteFailed;
    return UDiskSendData(hHandle, Img + half, half, 0);
}

// Returns 1 for success and 0 for failure, unlike the result codes above. The transfer size is
// fixed, so pData must have room for 31 bytes whatever nCmdLen says; nCmdLen travels in the
// request's value field. Ten attempts of 500 ms each bound the wait at about 5 seconds.
int SendCtrlPackageUDisk(int nReqTp, int nReq, int nCmdLen, unsigned char *pData) {
    const usb::Connection connection = usb::Current();
    for (int attempt = 0; connection && pData && attempt < kControlAttempts; ++attempt)
        if (pusb_control_msg(connection.get(), nReqTp, nReq, nCmdLen, 0, pData, kWrapperSize, kControlTimeoutMs) > 1)
            return 1;
    // Also reached with no connection or a null pData, since the loop condition then fails before
    // the first attempt.
    std::printf("ctrl error\n");
    return 0;
}

int mydata_prt(const unsigned char *data, int length) {
    if (!data) {
        std::printf("Warning: data pointer is null!\n");
        return -1;
    }
    std::printf("Data list(size = %d):", length);
    // Each row shows 16 bytes after its hex offset, with an extra space before every group of 8.
    // Offset 16 starts the row [0010], offset 24 only adds the space. A length of 0 or less prints
    // the heading alone.
    for (int offset = 0; offset < length; ++offset) {
        if (offset % 16 == 0) std::printf("\n[%04x] ", offset);
        if (offset % 8 == 0) std::printf(" ");
        std::printf("%02x ", data[offset]);
    }
    std::printf("\n");
    return 0;
}

}  // extern "C"
