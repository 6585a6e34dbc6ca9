// Send and receive routes of a package by device kind: USB bulk (announced transfers),
// serial (a byte stream), USB mass storage (vendor SCSI commands) and HID (feature
// reports). A reply always arrives as one block that starts with a frame, except on
// the serial route, which reads the frame out of the stream.
#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "fingerio/serial.h"
#include "fingerio/transport.h"
#include "fingerio/usb.h"
#include "protocol/state.h"
#include "protocol/stream_frame.h"
#include "transport/device.h"
#include "transport/serial_port.h"

namespace fingerio::protocol {
namespace {

using result::kBadArgument;
using result::kNoDevice;
using result::kTransferFailed;
constexpr int kReportSize = 256;
constexpr int kFrameBuffer = 370;
constexpr int kReceiveBuffer = 1024;

using Frame = std::array<unsigned char, kFrameBuffer>;

// Frames a package for the current device: 0 with the frame and its length, or 6.
int BuildFrame(unsigned address, const unsigned char *package, Frame &frame, int &length) {
    if (!package) return kBadArgument;
    const int packageLength = GetPackageLength(package);
    if (packageLength > MAX_PACKAGE_SIZE) return kBadArgument;
    if (EnCode(address, package, packageLength, frame.data(), &length) != 0) return kBadArgument;
    return length > MAX_PACKAGE_SIZE ? kBadArgument : 0;
}

// Unframes a received block into the caller's package.
int Unframe(const unsigned char *block, int count, unsigned char *package) {
    int packageLength = 0;
    return DeCodeUSB(block, count, package, &packageLength);
}

// Bytes of the serial stream that a frame search read past its frame; they belong to
// the next read of the same exchange. A new command starts a new exchange.
std::mutex gOverreadLock;
std::vector<std::uint8_t> gOverread;

class SerialStream final : public ByteSource {
public:
    explicit SerialStream(serial::Clock::time_point deadline) : deadline_(deadline) {
        std::lock_guard guard(gOverreadLock);
        pending_.swap(gOverread);
    }
    int Next(std::uint8_t &byte) override {
        if (taken_ < pending_.size()) {
            byte = pending_[taken_++];
            return 1;
        }
        return serial::ReadByteBefore(deadline_, byte);
    }

private:
    serial::Clock::time_point deadline_;
    std::vector<std::uint8_t> pending_;
    std::size_t taken_ = 0;
};

int SendPackageSerial(void *hHandle, unsigned address, const unsigned char *package) {
    Frame frame{};
    int length = 0;
    if (const int built = BuildFrame(address, package, frame, length); built != 0) return built;
    if (package[0] == CMD) {
        // A command starts an exchange: what is left on the line of one cut short
        // would be taken for its reply.
        std::lock_guard guard(gOverreadLock);
        gOverread.clear();
        serial::DiscardInput();
    }
    for (int i = 0; i < length; ++i)
        if (SendByte(hHandle, frame[i]) != 1) return kTransferFailed;
    return 0;
}

int GetPackageSerial(unsigned char *package) {
    if (!package) return kBadArgument;
    // Time for the longest frame behind the most noise the search reads through.
    SerialStream stream(serial::Clock::now() + serial::TransferTimeout(kStreamSearchBudget + MAX_PACKAGE_SIZE));
    std::vector<std::uint8_t> overread;
    const int result = CollectFrame(stream, package, overread);
    std::lock_guard guard(gOverreadLock);
    gOverread.swap(overread);
    return result;
}

// A reply block of nLen bytes read by `read`, then unframed.
template <class Read>
int GetBlock(void *hHandle, unsigned char *package, int nLen, Read read) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    if (!package || nLen < 1 || nLen > kReceiveBuffer) return kBadArgument;
    std::array<unsigned char, kReceiveBuffer> block{};
    if (const int received = read(block.data(), nLen); received != 0) return received;
    return Unframe(block.data(), nLen, package);
}

}  // namespace
}  // namespace fingerio::protocol

using namespace fingerio;
using namespace fingerio::protocol;

extern "C" {

int SendPackage(void *hHandle, unsigned int nAddr, const unsigned char *pData, int TimeOunt) {
    DevHandleTemp = hHandle;
    if (IsNoDevice(hHandle)) return kNoDevice;
    switch (GetDevType(hHandle)) {
    case FINGERIO_KIND_USB_BULK:
        return SendPackageUSB(hHandle, nAddr, pData);
    case FINGERIO_KIND_SERIAL:
        return SendPackageSerial(hHandle, nAddr, pData);
    case FINGERIO_KIND_UDISK:
        return SendPackageUDisk(hHandle, nAddr, pData, TimeOunt);
    case FINGERIO_KIND_HID:
        return SendPackageHID(hHandle, nAddr, pData, TimeOunt);
    default:
        return FINGERIO_NO_ROUTE;
    }
}

int SendPackageUSB(void *hHandle, unsigned int nAddr, const unsigned char *pData) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    DevHandleTemp = hHandle;
    Frame frame{};
    int length = 0;
    if (const int built = BuildFrame(nAddr, pData, frame, length); built != 0) return built;
    return USBDownData(hHandle, frame.data(), length);
}

int SendPackageUDisk(void *hHandle, unsigned int nAddr, const unsigned char *pData, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    DevHandleTemp = hHandle;
    Frame frame{};
    int length = 0;
    if (const int built = BuildFrame(nAddr, pData, frame, length); built != 0) return built;
    return UDiskSendData(hHandle, frame.data(), length, 0);
}

int SendPackageHID(void *hHandle, unsigned int nAddr, const unsigned char *pData, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    DevHandleTemp = hHandle;
    Frame frame{};
    int length = 0;
    if (const int built = BuildFrame(nAddr, pData, frame, length); built != 0) return built;
    // The frame is the report, zero-padded to the report size.
    return HIDCtrlSendData(hHandle, frame.data(), std::max(length, kReportSize), 0);
}

int GetPackage(void *hHandle, unsigned char *pData, int nLen, int nTimeOut) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    switch (GetDevType(hHandle)) {
    case FINGERIO_KIND_USB_BULK:
        return GetPackageUSB(hHandle, pData, nLen, nTimeOut);
    case FINGERIO_KIND_SERIAL:
        return GetPackageSerial(pData);
    case FINGERIO_KIND_UDISK:
        return GetPackageUDisk(hHandle, pData, nLen, nTimeOut);
    case FINGERIO_KIND_HID:
        return GetPackageHID(hHandle, pData, nLen, nTimeOut);
    default:
        return FINGERIO_NO_ROUTE;
    }
}

int GetPackageUSB(void *hHandle, unsigned char *pData, int nLen, int) {
    return GetBlock(hHandle, pData, nLen,
                    [hHandle](unsigned char *block, int count) { return USBGetData(hHandle, block, count, 0); });
}

int GetPackageUDisk(void *hHandle, unsigned char *pData, int nLen, int) {
    return GetBlock(hHandle, pData, nLen,
                    [hHandle](unsigned char *block, int count) { return UDiskRevData(hHandle, block, &count, 0); });
}

int GetPackageHID(void *hHandle, unsigned char *pData, int, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    std::array<unsigned char, kReceiveBuffer> block{};
    block[0] = 1;
    int count = kReportSize;
    const int received = HIDCtrlRevData(hHandle, block.data(), &count, 0);
    if (received != 0) return received;
    return Unframe(block.data(), count, pData);
}

long long GetCurTimeMs(void) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // extern "C"
