/*
 * Holds the packet layer's shared variables and the calls that set them. The device remembered by
 * the latest send decides the header that framing writes and unframing expects, so a send has to
 * come before a read.
 */
#include "protocol/state.h"

#include "fingerio/protocol.h"
#include "transport/device.h"

namespace fingerio::protocol {

void *DevHandleTemp = nullptr;
int g_charlen = 512;
int g_Send_TEST = 0;
int g_Recv_TEST = 0;
int NeedReserveImage = 1;

std::uint16_t CurrentHeader() {
    // On HID the first header byte doubles as the feature report identifier 1.
    return GetDevType(DevHandleTemp) == FINGERIO_KIND_HID ? 0x01EF : 0xEF01;
}

}  // namespace fingerio::protocol

using namespace fingerio::protocol;

extern "C" {

int PSSetCharLen(int nLen) {
    g_charlen = nLen;
    return 0;
}

int PSGetCharLen(int *pnLen) {
    if (pnLen) *pnLen = g_charlen;
    return 0;
}

int PSEnableTestMsg(int bEl_S, int bEl_R) {
    g_Send_TEST = bEl_S;
    g_Recv_TEST = bEl_R;
    return 0;
}

int JPSetPackSize(void *hHandle, int nPackSize) {
    if (fingerio::IsNoDevice(hHandle) || nPackSize < 0 || nPackSize > 3) return -1;
    // Steps 0 to 3 give packets of 32, 64, 128 and 256 bytes.
    return SetDevPacketSize(hHandle, 32 << nPackSize);
}

}  // extern "C"
