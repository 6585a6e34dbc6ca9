// Send and receive routes of a package by device kind. HID is the route this library
// carries; the USB bulk, mass-storage and serial routes are not part of it yet, and a
// device of those kinds is answered with FINGERIO_NO_ROUTE: nothing is sent.
#include <algorithm>
#include <array>
#include <chrono>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "protocol/state.h"
#include "transport/device.h"

namespace {

using fingerio::result::kBadArgument;
using fingerio::result::kNoDevice;
constexpr int kReportSize = 256;
constexpr int kFrameBuffer = 370;
constexpr int kReceiveBuffer = 1024;

}  // namespace

using namespace fingerio;

extern "C" {

int SendPackage(void *hHandle, unsigned int nAddr, const unsigned char *pData, int TimeOunt) {
    protocol::DevHandleTemp = hHandle;
    if (IsNoDevice(hHandle)) return kNoDevice;
    switch (GetDevType(hHandle)) {
    case FINGERIO_KIND_HID:
        return SendPackageHID(hHandle, nAddr, pData, TimeOunt);
    default:
        return FINGERIO_NO_ROUTE;
    }
}

int SendPackageHID(void *hHandle, unsigned int nAddr, const unsigned char *pData, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    protocol::DevHandleTemp = hHandle;
    if (!pData) return kBadArgument;
    const int packageLength = GetPackageLength(pData);
    if (packageLength > MAX_PACKAGE_SIZE) return kBadArgument;
    std::array<unsigned char, kFrameBuffer> frame{};
    int frameLength = 0;
    if (EnCode(nAddr, pData, packageLength, frame.data(), &frameLength) != 0) return kBadArgument;
    if (frameLength > MAX_PACKAGE_SIZE) return kBadArgument;
    // The frame is the report, zero-padded to the report size. A longer frame goes out
    // whole rather than cut: a module that cannot take it refuses the transfer.
    return HIDCtrlSendData(hHandle, frame.data(), std::max(frameLength, kReportSize), 0);
}

int GetPackage(void *hHandle, unsigned char *pData, int nLen, int nTimeOut) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    switch (GetDevType(hHandle)) {
    case FINGERIO_KIND_HID:
        return GetPackageHID(hHandle, pData, nLen, nTimeOut);
    default:
        return FINGERIO_NO_ROUTE;
    }
}

int GetPackageHID(void *hHandle, unsigned char *pData, int, int) {
    if (IsNoDevice(hHandle)) return kNoDevice;
    std::array<unsigned char, kReceiveBuffer> block{};
    block[0] = 1;
    int count = kReportSize;
    const int received = HIDCtrlRevData(hHandle, block.data(), &count, 0);
    if (received != 0) return received;
    int packageLength = 0;
    return DeCodeUSB(block.data(), count, pData, &packageLength);
}

long long GetCurTimeMs(void) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // extern "C"
