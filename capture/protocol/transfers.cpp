// Commands that move a block of data after their command frame. On the USB bulk and
// mass-storage routes and on HID most blocks travel raw, right after the command frame;
// on the serial route as DATA packets closed by an ENDDATA packet, after the reply.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "fingerio/transport.h"
#include "fingerio/usb.h"
#include "protocol/exchange.h"
#include "protocol/opcodes.h"
#include "protocol/state.h"
#include "transport/device.h"

using namespace fingerio::protocol;
using namespace fingerio::result;

namespace {

constexpr int kImageSize = FINGERIO_IMAGE_SIZE;
constexpr int kPackedImageSize = kImageSize / 2;
constexpr int kUdiskTestImageSize = 73728;
constexpr int kPrivateBlock = 4096;
constexpr int kReportSize = 256;
// The crypto commands carry the block's length in a two-byte parameter.
constexpr int kLargestCryptoBlock = 0xFFFF;

enum class Route { kNoDevice, kHid, kPackets, kUsbBulk, kUdisk };

// A missing device is ruled out before GetDevType is asked. A kind without its own case counts as
// kPackets, so a new raw transport needs a case here.
Route RouteOf(void *h) {
    if (fingerio::IsNoDevice(h)) return Route::kNoDevice;
    switch (GetDevType(h)) {
    case FINGERIO_KIND_HID:
        return Route::kHid;
    case FINGERIO_KIND_USB_BULK:
        return Route::kUsbBulk;
    case FINGERIO_KIND_UDISK:
        return Route::kUdisk;
    default:
        return Route::kPackets;
    }
}

// HID stays out although its blocks are raw too: ReadBlock and WriteBlock have no branch for it.
bool IsRawUsb(Route route) { return route == Route::kUsbBulk || route == Route::kUdisk; }

// Raw blocks on the two USB routes: an image in halves (or quarters out), any other
// block in one piece.
int ReadBlock(void *h, Route route, unsigned char *into, int length) {
    // Every route but kUsbBulk falls to the mass-storage call, so callers must settle HID and
    // packets first. A count that UDiskRevData writes to length stays in this function.
    if (route == Route::kUsbBulk) return USBGetData(h, into, length, 0);
    return UDiskRevData(h, into, &length, 0);
}
int WriteBlock(void *h, Route route, const unsigned char *data, int length) {
    if (route == Route::kUsbBulk) return USBDownData1(h, data, length);
    return UDiskSendData(h, data, length, 0);
}
// HID is the default, so kPackets and kNoDevice must be turned away before the call or they would
// end in HIDGetImage.
int ReadImage(void *h, Route route, unsigned char *into, int length) {
    switch (route) {
    case Route::kUsbBulk:
        return USBGetImage(h, into, length);
    case Route::kUdisk:
        return UDiskGetImage(h, into, length);
    default:
        return HIDGetImage(h, into, length);
    }
}
int WriteImage(void *h, Route route, const unsigned char *image, int length) {
    if (route == Route::kUsbBulk) return USBDownImage(h, image, length);
    return UDiskDownImage(h, image, length);
}

// The command frame, then a raw block: the first failure, else 0.
template <class Block>
int CommandThen(void *h, unsigned address, const Content &content, Block block) {
    // The block runs only once the command has been sent, so a failed send leaves the caller's
    // buffer untouched. No reply is read in between, because the block follows the command
    // directly on these routes.
    const int sent = SendCommand(h, address, content);
    return sent != 0 ? sent : block();
}

// Command, then the reply that the packet routes read before their data.
int CommandAndReply(void *h, unsigned address, const Content &content, int readFailure) {
    const int sent = SendCommand(h, address, content);
    if (sent != 0) return sent;
    Reply reply;
    const int verdict = ReadReply(h, reply);
    if (verdict == 0) return 0;
    // A reply that arrived keeps its own verdict, so a module's refusal stays distinguishable from
    // silence; with none received, readFailure replaces the verdict.
    return reply.received ? verdict : readFailure;
}

// The high nibble is the first pixel, and each pixel comes back in its upper four bits with the
// lower four zero: 0xAB becomes 0xA0, 0xB0. The pixels buffer must hold twice packed.size() bytes.
void Unpack(std::span<const std::uint8_t> packed, unsigned char *pixels) {
    for (std::size_t i = 0; i < packed.size(); ++i) {
        pixels[2 * i] = packed[i] & 0xF0;
        pixels[2 * i + 1] = static_cast<unsigned char>((packed[i] & 0x0F) << 4);
    }
}

// Commands whose data phase exists only on the USB routes: elsewhere the command goes
// out and nothing follows.
template <class Block>
int UsbBlockOnly(void *h, unsigned a, const Content &content, Block block) {
    // The block gets the route found here and runs only for the two USB routes. Callers can
    // therefore leave its pointers unchecked on HID and packets.
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    if (!IsRawUsb(route)) return SendCommand(h, a, content);
    return CommandThen(h, a, content, [&] { return block(route); });
}

// The identifier goes into the first byte before the request, so length must be at least 1 and
// that byte changes even on failure. The count passes through a local, so *received is written
// only on success.
int ReceiveHidReport(void *h, unsigned char *into, int length, int *received) {
    into[0] = 1;
    int count = length;
    const int result = HIDCtrlRevData(h, into, &count, 0);
    if (result == 0 && received) *received = count;
    return result;
}

// The template length of the raw routes must fit the room the caller offers.
bool TemplateFits(int room) { return g_charlen > 0 && g_charlen <= room; }

}  // namespace

extern "C" {

// The caller's buffer must hold kImageSize bytes: *iImageLength is not read as a limit and is set
// only on success.
int PSGetRawImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength) {
    if (!pImageData) return kNullBuffer;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    if (route == Route::kPackets) return kTransferFailed;
    const int result =
        CommandThen(h, a, Content(opcode::kGetRawImage), [&] { return ReadImage(h, route, pImageData, kImageSize); });
    if (result == 0 && iImageLength) *iImageLength = kImageSize;
    return result;
}

// The incoming *iImageLength counts only for mode 7 on HID; elsewhere it is output alone, so
// pImageData needs room for a whole image.
int PSUpImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength, int mode) {
    if (!pImageData) return kNullBuffer;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    const Content command = Content(opcode::kUpImage).Byte(mode);
    if (IsRawUsb(route) || (route == Route::kHid && mode != 7)) {
        const int result = CommandThen(h, a, command, [&] { return ReadImage(h, route, pImageData, kImageSize); });
        if (result == 0 && iImageLength) *iImageLength = kImageSize;
        return result;
    }
    if (route == Route::kHid) {
        // A JPEG stream of the caller's length; it is received, but cannot be decoded.
        std::vector<std::uint8_t> scratch(kImageSize, 0);
        // The clamp keeps the request within scratch: a negative length asks for 0 bytes, one
        // above kImageSize or a null pointer for kImageSize.
        const int length = iImageLength ? std::clamp(*iImageLength, 0, kImageSize) : kImageSize;
        const int result = CommandThen(h, a, command, [&] { return HIDGetImage(h, scratch.data(), length); });
        if (result != 0) return result;
        return DecodeJPEGBufferToDIB(scratch.data(), length, FINGERIO_IMAGE_WIDTH, FINGERIO_IMAGE_HEIGHT, pImageData);
    }
    int result = CommandAndReply(h, a, command, kReceiveFailed);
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
        // Each byte gave two pixels, so 100 received bytes are reported as 200; the halved room
        // keeps this within kImageSize.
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

int PSUpTestImage(void *h, unsigned int a, unsigned char *pImageData, int *iImageLength) {
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    if (!IsRawUsb(route)) return kNotAsExpected;
    if (!pImageData) return kNullBuffer;
    // The mass-storage module's test image is shorter; it is reported as a whole image.
    const int length = route == Route::kUdisk ? kUdiskTestImageSize : kImageSize;
    const int result =
        CommandThen(h, a, Content(opcode::kUpTestImage), [&] { return ReadImage(h, route, pImageData, length); });
    if (result == 0 && iImageLength) *iImageLength = kImageSize;
    return result;
}

int PSDownImage(void *h, unsigned int a, const unsigned char *pImageData, int iLength) {
    if (!pImageData) return kNullImageOrTable;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    if (IsRawUsb(route)) {
        // The caller's image holds no more than one picture.
        if (iLength < 0 || iLength > kImageSize) return kArgumentOutOfRange;
        return CommandThen(h, a, Content(opcode::kDownImage),
                           [&] { return WriteImage(h, route, pImageData, iLength); });
    }
    const int reply = CommandAndReply(h, a, Content(opcode::kDownImage), kReceiveFailed);
    if (reply != 0) return reply;
    std::vector<std::uint8_t> packed(kPackedImageSize);
    // The whole picture is packed whatever iLength says, so pImageData must hold kImageSize bytes
    // on this route. Only the upper four bits of a pixel survive: 0xAB and 0xCD become 0xAC.
    for (int i = 0; i < kPackedImageSize; ++i)
        packed[i] = static_cast<std::uint8_t>((pImageData[2 * i] & 0xF0) | (pImageData[2 * i + 1] >> 4));
    // iLength counts pixels and is halved to bytes: 101 gives 50, a negative value gives 0. A
    // length above kImageSize is cut to the full picture here, where the USB branch refuses it.
    const auto count = static_cast<std::size_t>(std::clamp(iLength / 2, 0, kPackedImageSize));
    return SendPackets(h, a, std::span(packed).first(count)) == 0 ? 0 : kSendFailed;
}

// *iTempletLength is the room on entry and the template's length on success; a failure leaves it
// as it was.
int PSUpChar(void *h, unsigned int a, int iBufferID, int iEncrypt, int iWorkKeyId, unsigned char *pTemplet,
             int *iTempletLength) {
    if (iBufferID < 1 || !pTemplet || !iTempletLength || fingerio::IsNoDevice(h)) return kArgumentOutOfRange;
    const Route route = RouteOf(h);
    const Content command = Content(opcode::kUpChar).Byte(iBufferID).Byte(iEncrypt).Byte(iWorkKeyId);
    if (IsRawUsb(route)) {
        // *iTempletLength is the room offered; the block is the template length.
        if (!TemplateFits(*iTempletLength)) return kArgumentOutOfRange;
        const int result = CommandThen(h, a, command, [&] { return ReadBlock(h, route, pTemplet, g_charlen); });
        if (result == 0) *iTempletLength = g_charlen;
        return result;
    }
    if (route == Route::kHid)
        return CommandThen(h, a, command,
                           [&] { return ReceiveHidReport(h, pTemplet, *iTempletLength, iTempletLength); });
    int result = CommandAndReply(h, a, command, kReceiveFailed);
    if (result != 0) return result;
    // A room of 0 or less stands for g_charlen, so the buffer must then hold that many bytes.
    // Should g_charlen be negative too, the max below makes an empty span instead of a huge size.
    const int room = *iTempletLength > 0 ? *iTempletLength : g_charlen;
    int count = 0;
    result = ReceivePackets(h, {pTemplet, static_cast<std::size_t>(std::max(room, 0))},
                            PacketPhase{.timeLimited = true, .errorCode = kDataReportedError}, count);
    if (result == 0) *iTempletLength = count;
    return result;
}

// On the packet route iTempletLength bytes are sent; on the raw routes it only proves the buffer
// long enough. With g_charlen at 512, a length of 2048 sends 512 bytes raw but 2048 as packets.
int PSDownChar(void *h, unsigned int a, int iBufferID, const unsigned char *pTemplet, int iTempletLength) {
    if (iBufferID < 1 || !pTemplet || iTempletLength <= 0 || fingerio::IsNoDevice(h)) return kArgumentOutOfRange;
    const Route route = RouteOf(h);
    const Content command = Content(opcode::kDownChar).Byte(iBufferID);
    if (IsRawUsb(route) || route == Route::kHid) {
        // The raw block is g_charlen bytes; a shorter template buffer cannot supply it.
        if (!TemplateFits(iTempletLength)) return kArgumentOutOfRange;
        return CommandThen(h, a, command, [&] {
            return route == Route::kHid ? HIDCtrlSendDataLong(h, pTemplet, g_charlen, 0)
                                        : WriteBlock(h, route, pTemplet, g_charlen);
        });
    }
    const int reply = CommandAndReply(h, a, command, kReceiveFailed);
    if (reply != 0) return reply;
    return SendPackets(h, a, {pTemplet, static_cast<std::size_t>(iTempletLength)}) == 0 ? 0 : kSendFailed;
}

// The unnamed trailing parameters have no effect. Raw USB gets a complete download through
// PSDownChar, while HID and packets get the command and its reply but no template bytes.
int PSDownChar_Test(void *h, unsigned int a, int iBufferID, const unsigned char *pTemplet, int iTempletLength,
                    unsigned int, int, unsigned short, unsigned short, int) {
    if (iBufferID < 1 || !pTemplet || iTempletLength <= 0 || fingerio::IsNoDevice(h)) return kArgumentOutOfRange;
    if (IsRawUsb(RouteOf(h))) return PSDownChar(h, a, iBufferID, pTemplet, iTempletLength);
    return CommandAndReply(h, a, Content(opcode::kDownChar).Byte(iBufferID), kReceiveFailed);
}

// The page size is fixed and no length is handed back, so pInf must hold FINGERIO_INFO_PAGE_SIZE
// bytes on every route.
int PSReadInfPage(void *h, unsigned int a, unsigned char *pInf) {
    if (!pInf) return kNullBuffer;
    const Route route = RouteOf(h);
    if (route == Route::kNoDevice) return FINGERIO_NO_ROUTE;
    const Content command(opcode::kReadInfPage);
    if (IsRawUsb(route))
        return CommandThen(h, a, command, [&] { return ReadBlock(h, route, pInf, FINGERIO_INFO_PAGE_SIZE); });
    if (route == Route::kHid)
        return CommandThen(h, a, command, [&] { return ReceiveHidReport(h, pInf, FINGERIO_INFO_PAGE_SIZE, nullptr); });
    const int reply = CommandAndReply(h, a, command, kReceiveFailed);
    if (reply != 0) return reply;
    int count = 0;
    const PacketPhase rules{.timeLimited = true, .errorCode = kDataReportedError};
    return ReceivePackets(h, {pInf, FINGERIO_INFO_PAGE_SIZE}, rules, count);
}

// *iTempletLength is the number of bytes asked for and is not updated. Null arguments pass on HID
// and packets, where no block is read, and a missing device gets FINGERIO_NO_ROUTE from
// UsbBlockOnly.
int PSGetRSAPublicKey(void *h, unsigned int a, unsigned char *RecBuf, int *iTempletLength) {
    if (IsRawUsb(RouteOf(h)) && (!RecBuf || !iTempletLength || *iTempletLength <= 0)) return kNullBuffer;
    return UsbBlockOnly(h, a, Content(opcode::kGetRsaPublicKey),
                        [&](Route route) { return ReadBlock(h, route, RecBuf, *iTempletLength); });
}

int PSDownPublicKey(void *h, unsigned int a, const unsigned char *SendBuf, int filesize) {
    if (IsRawUsb(RouteOf(h)) && (!SendBuf || filesize < 0)) return kNullBuffer;
    return UsbBlockOnly(h, a, Content(opcode::kDownPublicKey),
                        [&](Route route) { return WriteBlock(h, route, SendBuf, filesize); });
}

// The USB routes send kPrivateBlock bytes whatever the page, so memorycpybuf must hold that many.
// Null is refused even where only the command goes out.
int PSWritePrvMem(void *h, unsigned int a, int uBlockPage, const unsigned char *memorycpybuf) {
    if (!memorycpybuf) return kNullBuffer;
    return UsbBlockOnly(h, a, Content(opcode::kWritePrivateMemory).Byte(uBlockPage),
                        [&](Route route) { return WriteBlock(h, route, memorycpybuf, kPrivateBlock); });
}

int PSReadPrvMem(void *h, unsigned int a, int uBlockPage, unsigned char *memorycpybuf) {
    if (!memorycpybuf) return kNullBuffer;
    return UsbBlockOnly(h, a, Content(opcode::kReadPrivateMemory).Byte(uBlockPage), [&](Route route) {
        return route == Route::kUsbBulk ? USBGetImage(h, memorycpybuf, kPrivateBlock)
                                        : ReadBlock(h, route, memorycpybuf, kPrivateBlock);
    });
}

int PSDownCryptoData(void *h, unsigned int a, const unsigned char *srcBuffer, int len) {
    if (!srcBuffer || len < 0 || len > kLargestCryptoBlock) return kNullBuffer;
    const Route route = RouteOf(h);
    if (route != Route::kHid && !IsRawUsb(route)) return FINGERIO_NO_ROUTE;
    return CommandThen(h, a, Content(opcode::kDownCryptoData).Be16(len), [&] {
        if (IsRawUsb(route)) return WriteBlock(h, route, srcBuffer, len);
        // The single report below holds its identifier and at most 255 data bytes, so 256 is the
        // first length that takes the long call.
        if (len >= kReportSize) return HIDCtrlSendDataLong(h, srcBuffer, len, 0);
        // The array starts zeroed and goes out whole: 10 data bytes travel as the identifier, the
        // 10 bytes and 245 zeros. The command has already carried the true length.
        std::array<unsigned char, kReportSize> report{};
        report[0] = 1;
        std::copy_n(srcBuffer, len, report.begin() + 1);
        return HIDCtrlSendData(h, report.data(), kReportSize, 0);
    });
}

int PSCalculateData(void *h, unsigned int a, unsigned char *dstBuffer, int iMode, int iKeyId, int len) {
    if (!dstBuffer || len < 0 || len > kLargestCryptoBlock) return kNullBuffer;
    const Route route = RouteOf(h);
    if (route != Route::kHid && !IsRawUsb(route)) return FINGERIO_NO_ROUTE;
    // iMode is reduced to two values, 1 for zero and 2 for anything else, so -1 and 5 send the
    // same command.
    const Content command = Content(opcode::kCalculateData).Byte(iMode != 0 ? 2 : 1).Byte(iKeyId).Be16(len);
    if (IsRawUsb(route)) return CommandThen(h, a, command, [&] { return ReadBlock(h, route, dstBuffer, len); });
    const int result = SendCommand(h, a, command);
    if (result != 0) return result;
    // A separate buffer takes the identifier byte and a report longer than len, so dstBuffer
    // changes only on success. Its size is 257 for a len of 10 and 301 for 300.
    std::vector<unsigned char> report(static_cast<std::size_t>(std::max(len + 1, kReportSize + 1)), 0);
    int count = 0;
    const int received = ReceiveHidReport(h, report.data(), static_cast<int>(report.size()), &count);
    if (received != 0) return received;
    // Without this test, zeros left from the buffer's initial fill could be handed over as
    // results.
    if (count < len) return kTransferFailed;
    std::copy_n(report.begin(), len, dstBuffer);
    return 0;
}

}  // extern "C"
