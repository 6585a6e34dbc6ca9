// Commands that move a block of data after their command frame. On HID most blocks
// travel as raw feature reports; on the packet routes as DATA packets closed by an
// ENDDATA packet. The USB bulk and mass-storage routes are not part of the library
// yet: those kinds get FINGERIO_NO_ROUTE and nothing is sent.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "protocol/exchange.h"
#include "protocol/state.h"
#include "transport/device.h"

using namespace fingerio::protocol;

namespace {

constexpr int kImageSize = FINGERIO_IMAGE_SIZE;
constexpr int kPackedImageSize = kImageSize / 2;
constexpr int kReportSize = 256;
// The crypto commands carry the block's length in a two-byte parameter.
constexpr int kLargestCryptoBlock = 0xFFFF;

enum class Route { kNoDevice, kHid, kPackets, kRawUsb };

Route RouteOf(void *h) {
    if (fingerio::IsNoDevice(h)) return Route::kNoDevice;
    switch (GetDevType(h)) {
    case FINGERIO_KIND_HID:
        return Route::kHid;
    case FINGERIO_KIND_USB_BULK:
    case FINGERIO_KIND_UDISK:
        return Route::kRawUsb;
    default:
        return Route::kPackets;
    }
}

// Command, then the reply that the packet routes read before their data.
int CommandAndReply(void *h, unsigned address, const Content &content, int readFailure) {
    const int sent = SendCommand(h, address, content);
    if (sent != 0) return sent;
    Reply reply;
    const int verdict = ReadReply(h, reply);
    if (verdict == 0) return 0;
    return reply.received ? verdict : readFailure;
}

void Unpack(std::span<const std::uint8_t> packed, unsigned char *pixels) {
    for (std::size_t i = 0; i < packed.size(); ++i) {
        pixels[2 * i] = packed[i] & 0xF0;
        pixels[2 * i + 1] = static_cast<unsigned char>((packed[i] & 0x0F) << 4);
    }
}

// Commands whose data phase exists only on the USB routes: elsewhere the command goes
// out and nothing follows.
int CommandOnly(void *h, unsigned a, const Content &content) {
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice || route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    return SendCommand(h, a, content);
}

int ReceiveHidReport(void *h, unsigned char *into, int length, int *received) {
    into[0] = 1;
    int count = length;
    const int result = HIDCtrlRevData(h, into, &count, 0);
    if (result == 0 && received) *received = count;
    return result;
}

}  // namespace

extern "C" {

int PSGetRawImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength) {
    if (!pImageData) return -1;
    switch (RouteOf(h)) {
    case Route::kNoDevice:
    case Route::kRawUsb:
        return FINGERIO_NO_ROUTE;
    case Route::kPackets:
        return -101;
    case Route::kHid:
        break;
    }
    int result = SendCommand(h, a, Content(0x80));
    if (result == 0) result = HIDGetImage(h, pImageData, kImageSize);
    if (result == 0 && iImageLength) *iImageLength = kImageSize;
    return result;
}

int PSUpImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength, int mode) {
    if (!pImageData) return -1;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice || route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    const Content command = Content(0x0A).Byte(mode);
    if (route == Route::kHid) {
        int result = SendCommand(h, a, command);
        if (result != 0) return result;
        if (mode != 7) {
            result = HIDGetImage(h, pImageData, kImageSize);
            if (result == 0 && iImageLength) *iImageLength = kImageSize;
            return result;
        }
        // A JPEG stream of the caller's length; it is received, but cannot be decoded.
        std::vector<std::uint8_t> scratch(kImageSize, 0);
        const int length = iImageLength ? std::clamp(*iImageLength, 0, kImageSize) : kImageSize;
        result = HIDGetImage(h, scratch.data(), length);
        if (result != 0) return result;
        return DecodeJPEGBufferToDIB(scratch.data(), length, FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT, pImageData);
    }
    int result = CommandAndReply(h, a, command, -2);
    if (result != 0) return result;
    std::vector<std::uint8_t> received(kImageSize, 0);
    // Mode 0 sends two pixels a byte: no more than half an image may come.
    const std::size_t room = mode == 0 ? kPackedImageSize : kImageSize;
    int count = 0;
    result = ReceivePackets(h, std::span(received).first(room), PacketPhase{}, count);
    if (result != 0) return result;
    switch (mode) {
    case 0:
        Unpack(std::span(received).first(static_cast<std::size_t>(count)), pImageData);
        if (iImageLength) *iImageLength = 2 * count;
        return 0;
    case 1:
        std::copy_n(received.begin(), count, pImageData);
        if (iImageLength) *iImageLength = count;
        return 0;
    case 2:
        return DecodeJPEGBufferToDIB(received.data(), count, FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT, pImageData);
    default:
        std::copy_n(received.begin(), count, pImageData);
        return 0;
    }
}

int PSUpTestImage(void *h, unsigned int, unsigned char *, int *) {
    const Route route = RouteOf(h);
    return route == Route::kNoDevice || route == Route::kRawUsb ? FINGERIO_NO_ROUTE : 99;
}

int PSDownImage(void *h, unsigned int a, const unsigned char *pImageData, int iLength) {
    if (!pImageData) return -2;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice || route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    const int reply = CommandAndReply(h, a, Content(0x0B), -2);
    if (reply != 0) return reply;
    std::vector<std::uint8_t> packed(kPackedImageSize);
    for (int i = 0; i < kPackedImageSize; ++i)
        packed[i] = static_cast<std::uint8_t>((pImageData[2 * i] & 0xF0) | (pImageData[2 * i + 1] >> 4));
    const auto count = static_cast<std::size_t>(std::clamp(iLength / 2, 0, kPackedImageSize));
    return SendPackets(h, a, std::span(packed).first(count)) == 0 ? 0 : -1;
}

int PSUpChar(void *h, unsigned int a, int iBufferID, int iEncrypt, int iWorkKeyId, unsigned char *pTemplet,
             int *iTempletLength) {
    if (iBufferID < 1 || !pTemplet || !iTempletLength || fingerio::IsNoDevice(h)) return -4;
    const Route route = RouteOf(h);
    if (route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    const Content command = Content(0x08).Byte(iBufferID).Byte(iEncrypt).Byte(iWorkKeyId);
    if (route == Route::kHid) {
        const int result = SendCommand(h, a, command);
        if (result != 0) return result;
        return ReceiveHidReport(h, pTemplet, *iTempletLength, iTempletLength);
    }
    int result = CommandAndReply(h, a, command, -2);
    if (result != 0) return result;
    const int room = *iTempletLength > 0 ? *iTempletLength : g_charlen;
    int count = 0;
    result = ReceivePackets(h, {pTemplet, static_cast<std::size_t>(std::max(room, 0))},
                            PacketPhase{.timeLimited = true, .errorCode = -3}, count);
    if (result == 0) *iTempletLength = count;
    return result;
}

int PSDownChar(void *h, unsigned int a, int iBufferID, const unsigned char *pTemplet, int iTempletLength) {
    if (iBufferID < 1 || !pTemplet || iTempletLength <= 0 || fingerio::IsNoDevice(h)) return -4;
    const Route route = RouteOf(h);
    if (route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    const Content command = Content(0x09).Byte(iBufferID);
    if (route == Route::kHid) {
        // The raw block is g_charlen bytes; a shorter template buffer cannot supply it.
        if (g_charlen > iTempletLength) return -4;
        const int result = SendCommand(h, a, command);
        if (result != 0) return result;
        return HIDCtrlSendDataLong(h, pTemplet, g_charlen, 0);
    }
    const int reply = CommandAndReply(h, a, command, -2);
    if (reply != 0) return reply;
    return SendPackets(h, a, {pTemplet, static_cast<std::size_t>(iTempletLength)}) == 0 ? 0 : -1;
}

int PSDownChar_Test(void *h, unsigned int a, int iBufferID, const unsigned char *pTemplet, int iTempletLength,
                    unsigned int, int, unsigned short, unsigned short, int) {
    if (iBufferID < 1 || !pTemplet || iTempletLength <= 0 || fingerio::IsNoDevice(h)) return -4;
    if (RouteOf(h) == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    return CommandAndReply(h, a, Content(0x09).Byte(iBufferID), -2);
}

int PSReadInfPage(void *h, unsigned int a, unsigned char *pInf) {
    if (!pInf) return -1;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice || route == Route::kRawUsb) return FINGERIO_NO_ROUTE;
    if (route == Route::kHid) {
        const int result = SendCommand(h, a, Content(0x16));
        return result != 0 ? result : ReceiveHidReport(h, pInf, FINGERIO_INFO_PAGE_SIZE, nullptr);
    }
    const int reply = CommandAndReply(h, a, Content(0x16), -2);
    if (reply != 0) return reply;
    int count = 0;
    return ReceivePackets(h, {pInf, FINGERIO_INFO_PAGE_SIZE}, PacketPhase{.timeLimited = true, .errorCode = -3},
                          count);
}

int PSGetRSAPublicKey(void *h, unsigned int a, unsigned char *, int *) { return CommandOnly(h, a, Content(0x40)); }

int PSDownPublicKey(void *h, unsigned int a, const unsigned char *, int) { return CommandOnly(h, a, Content(0x43)); }

int PSWritePrvMem(void *h, unsigned int a, int uBlockPage, const unsigned char *memorycpybuf) {
    if (!memorycpybuf) return -1;
    return CommandOnly(h, a, Content(0x46).Byte(uBlockPage));
}

int PSReadPrvMem(void *h, unsigned int a, int uBlockPage, unsigned char *memorycpybuf) {
    if (!memorycpybuf) return -1;
    return CommandOnly(h, a, Content(0x47).Byte(uBlockPage));
}

int PSDownCryptoData(void *h, unsigned int a, const unsigned char *srcBuffer, int len) {
    if (!srcBuffer || len < 0 || len > kLargestCryptoBlock) return -1;
    if (RouteOf(h) != Route::kHid) return FINGERIO_NO_ROUTE;
    const int result = SendCommand(h, a, Content(0x54).Be16(len));
    if (result != 0) return result;
    if (len >= kReportSize) return HIDCtrlSendDataLong(h, srcBuffer, len, 0);
    std::array<unsigned char, kReportSize> report{};
    report[0] = 1;
    std::copy_n(srcBuffer, len, report.begin() + 1);
    return HIDCtrlSendData(h, report.data(), kReportSize, 0);
}

int PSCalculateData(void *h, unsigned int a, unsigned char *dstBuffer, int iMode, int iKeyId, int len) {
    if (!dstBuffer || len < 0 || len > kLargestCryptoBlock) return -1;
    if (RouteOf(h) != Route::kHid) return FINGERIO_NO_ROUTE;
    const int result = SendCommand(h, a, Content(0x52).Byte(iMode != 0 ? 2 : 1).Byte(iKeyId).Be16(len));
    if (result != 0) return result;
    std::vector<unsigned char> report(static_cast<std::size_t>(std::max(len + 1, kReportSize + 1)), 0);
    int count = 0;
    const int received = ReceiveHidReport(h, report.data(), static_cast<int>(report.size()), &count);
    if (received != 0) return received;
    if (count < len) return -101;
    std::copy_n(report.begin(), len, dstBuffer);
    return 0;
}

}  // extern "C"
