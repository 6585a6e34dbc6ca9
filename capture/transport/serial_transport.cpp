// Device kind 1: a module on a serial line, 8 data bits, two stop bits, no parity, at a
// multiple of 9600 bits per second.
#include "codes/result_codes.h"
#include "fingerio/serial.h"
#include "transport/device.h"

namespace fingerio::serial {
namespace {

constexpr int kRateUnit = 9600;
constexpr int kHighestMultiplier = 12;  // 115200 bits per second

// The port and rate of the last serial open.
int g_nComPort = 0;
int g_nBaudRate = 57600;

}  // namespace
}  // namespace fingerio::serial

using namespace fingerio;
using namespace fingerio::serial;

extern "C" {

int OpenCOMEx(void **pHandle, int comPort, int baudRate, int PackSize) {
    if (!pHandle) return result::kBadArgument;
    // A multiplier beyond the module's rates would overflow into nonsense; the port
    // layer turns any rate it does not know into 9600.
    g_nBaudRate = baudRate >= 0 && baudRate <= kHighestMultiplier ? baudRate * kRateUnit : kRateUnit;
    g_nComPort = comPort;
    if (OpenComPort(comPort, g_nBaudRate, 8, "2", 'N') != 0) return result::kOpenFailed;
    ClearComPort();
    *pHandle = NewDeviceObject(FINGERIO_KIND_SERIAL, PackSize).release();
    return 0;
}

int CloseCOMEx(void *hHandle) {
    tDevHandle *object = DeviceOf(hHandle);
    if (object && object->nDeviceType != FINGERIO_KIND_SERIAL) return result::kNoDevice;
    CloseComPort();
    delete object;
    return 0;
}

void ClearCom(void) { ClearComPort(); }

int GetByte(void *, unsigned char *tranChar) { return tranChar && ReadComPort(tranChar, 1) == 1 ? 1 : 0; }

int SendByte(void *, unsigned char tranChar) { return WriteComPort(&tranChar, 1) == 1 ? 1 : 0; }

}  // extern "C"
