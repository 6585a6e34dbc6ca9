// The counted open and close through the transport dispatcher, the device counts, and
// the search for a module over every transport and serial bit rate in turn.
#include <array>
#include <mutex>

#include "fingerio/protocol.h"
#include "fingerio/transport.h"

namespace {

// Opens through PSOpenDeviceEx, counted across every device of the process.
std::mutex gCountLock;
int com_count = 0;

constexpr int kPacketSizeCode = 2;  // 128 bytes
constexpr int kSerialPort = 1;

struct Candidate {
    int kind;
    int rateMultiplier;  // serial: rate / 9600
};
// The order of the search: USB bulk, mass storage, then serial port 1 at 57600,
// 115200, 38400, 19200 and 9600 bits per second.
constexpr std::array<Candidate, 7> kCandidates{{{FINGERIO_KIND_USB_BULK, 0},
                                                {FINGERIO_KIND_UDISK, 0},
                                                {FINGERIO_KIND_SERIAL, 6},
                                                {FINGERIO_KIND_SERIAL, 12},
                                                {FINGERIO_KIND_SERIAL, 4},
                                                {FINGERIO_KIND_SERIAL, 2},
                                                {FINGERIO_KIND_SERIAL, 1}}};

bool Present(int kind) {
    int count = 0;
    if (kind == FINGERIO_KIND_USB_BULK)
        PSGetUSBDevNum(&count);
    else if (kind == FINGERIO_KIND_UDISK)
        PSGetUDiskNum(&count);
    else
        count = 1;  // a serial port shows when it opens
    return count > 0;
}

}  // namespace

extern "C" {

int PSOpenDeviceEx(void **pHandle, int nDeviceType, int iCom, int iBaud, int nPackageSize, int iDevNum) {
    {
        std::lock_guard guard(gCountLock);
        if (++com_count != 1) return 0;
    }
    return OpenDeviceEx(pHandle, nDeviceType, iCom, iBaud, nPackageSize, iDevNum);
}

int PSCloseDeviceEx(void *hHandle) {
    {
        std::lock_guard guard(gCountLock);
        // A close with nothing open leaves the count at 0 and closes nothing.
        if (--com_count < 0) {
            com_count = 0;
            return 0;
        }
        if (com_count != 0) return 0;
    }
    return CloseDeviceEx(hHandle);
}

int PSGetUSBDevNum(int *iNums) {
    if (iNums) *iNums = GetUSNDevNums();
    return 0;
}

int PSGetUDiskNum(int *iNums) {
    if (iNums) *iNums = GetUDiskNums();
    return 0;
}

int PSAutoOpen(void **pHandle, int *type, unsigned int nAddr, unsigned int uPwd, int bVfy) {
    if (!pHandle) return -1;
    PSCloseDeviceEx(*pHandle);
    *pHandle = nullptr;
    // The password goes out least significant byte first.
    const unsigned char password[4] = {static_cast<unsigned char>(uPwd), static_cast<unsigned char>(uPwd >> 8),
                                       static_cast<unsigned char>(uPwd >> 16), static_cast<unsigned char>(uPwd >> 24)};
    for (const Candidate &candidate : kCandidates) {
        if (!Present(candidate.kind)) continue;
        if (PSOpenDeviceEx(pHandle, candidate.kind, kSerialPort, candidate.rateMultiplier, kPacketSizeCode, 0) != 0) {
            PSCloseDeviceEx(*pHandle);
            *pHandle = nullptr;
            continue;
        }
        if (bVfy != 0 && PSVfyPwd(*pHandle, nAddr, password) != 0) {
            PSCloseDeviceEx(*pHandle);
            *pHandle = nullptr;
            continue;
        }
        if (type) *type = candidate.kind;
        return 0;
    }
    return -1;
}

}  // extern "C"
