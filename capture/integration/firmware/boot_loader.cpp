/*
 * Drives a boot loader session over HID: open the device, read its identity, send the start data,
 * write the segments, send the sum, close. One device handle and one running byte sum serve the
 * whole process. SetCodeStartAddr and WriteSegment add what they send to the sum, while
 * SetCheckSum sends whatever value its caller passes. Opening a device does not reset the sum, so
 * an update has to call ResetCodeECC before SetCodeStartAddr.
 */
#include "integration/firmware/boot_loader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/firmware.h"
#include "fingerio/transport.h"
#include "transport/byte_order.h"
#include "transport/hid_backend.h"

namespace fingerio::firmware {
namespace {

using result::kBadArgument;

constexpr int kBootDeviceNumber = 0;
constexpr int kBootPacketSize = 256;

// The start-of-program data after the 4 entry address bytes; the end of the program
// memory sits in it little-endian at kEndAddressAt.
constexpr std::array<std::uint8_t, 28> kStartTail{0x03, 0x1C, 0xD0, 0x00, 0xFC, 0x78, 0x56, 0x11, 0x11, 0x20,
                                                  0x1D, 0xD0, 0x00, 0xFC, 0x78, 0x56, 0x44, 0x44, 0x20, 0x20,
                                                  0xD0, 0x00, 0xFC, 0x00, 0xE0, 0x03, 0x10, 0x20};
constexpr std::size_t kEntrySize = 4;
// Tail bytes 23 to 26, which are bytes 27 to 30 of the 32-byte block, are placeholders that
// SetCodeStartAddr overwrites with the end address.
constexpr std::size_t kEndAddressInTail = 23;
constexpr std::size_t kEndAddressAt = kEntrySize + kEndAddressInTail;
constexpr std::size_t kAddressSize = 4;
constexpr std::size_t kSegmentHead = FINGERIO_FIRMWARE_SEGMENT_HEAD_SIZE;
constexpr std::size_t kPieceSize = FINGERIO_FIRMWARE_PIECE_SIZE;
constexpr std::uint8_t kFinishMark = 0x01;
constexpr std::size_t kIdentitySnAt = 6, kIdentityVersionAt = 22;

// Process-wide, unlocked: one update at a time.
void *gBootDevice = nullptr;
// Unsigned, so a long program wraps it harmlessly; SetCheckSum sends just the low 16 bits.
std::uint32_t gCodeECC = 0;

}  // namespace

int Exchange(const BootRequest &request, std::span<const std::uint8_t> data, std::span<std::uint8_t> answer) {
    const auto packet = BuildPacket(request, data);
    // The transfer fills a buffer of the request's full answer size, so the caller may pass a
    // shorter span or none. On failure the caller's span stays untouched.
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(request.answerSize));
    const int result =
        Communicate(gBootDevice, packet.data(), static_cast<int>(packet.size()), kept.data(), request.answerSize, 0);
    if (result == 0) std::copy_n(kept.begin(), std::min(kept.size(), answer.size()), answer.begin());
    return result;
}

void ResetCodeECC() { gCodeECC = 0; }
std::uint32_t RunningSum() { return gCodeECC; }

int WriteSegment(std::uint32_t loadAddress, std::span<const std::uint8_t> program, const PieceSent &sent) {
    std::array<std::uint8_t, kAddressSize + kPieceSize> data{};
    for (std::size_t offset = 0; offset < program.size(); offset += kPieceSize) {
        // The last piece may be short: with pieces of P bytes, a program of 2P + 10 bytes goes out
        // as P, P and 10. An empty program sends nothing and returns 0.
        const std::size_t count = std::min(kPieceSize, program.size() - offset);
        byteorder::PutLe32(data.data(), loadAddress);
        std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(offset), count, data.begin() + kAddressSize);
        const auto piece = std::span<const std::uint8_t>(data).first(kAddressSize + count);
        // The 4 address bytes count towards the sum as well as the program bytes. They are added
        // before the transfer, so a piece that failed is already counted, and sending it again
        // through this function would count it twice.
        Add2CodeECC(piece.data(), static_cast<int>(piece.size()));
        if (const int result = Exchange(kWritePiece, piece); result != 0) return result;
        loadAddress += static_cast<std::uint32_t>(count);
        if (sent) sent(offset + count);
    }
    return 0;
}

// Looks at the devices on the bus and not at gBootDevice, so it can also be asked after
// CloseBootDevice.
bool BootLoaderPresent() {
    auto backend = hid::ActiveBackend();
    return !backend->Enumerate(FINGERIO_BOOT_VENDOR, FINGERIO_BOOT_PRODUCT).empty();
}

}  // namespace fingerio::firmware

using namespace fingerio::firmware;

extern "C" {

// The three arguments are ignored. Opening twice without a close gives -1, and the handle is
// stored only once the open has succeeded, so a failed attempt can simply be repeated.
int OpenBootDevice(int, int, int) {
    if (gBootDevice) return -1;
    void *device = nullptr;
    if (OpenHIDBootDevice(&device, kBootDeviceNumber, kBootPacketSize) != 0) return -1;
    gBootDevice = device;
    return 0;
}

// Returns 1 when nothing is open. Clearing the handle is what lets OpenBootDevice try again.
int CloseBootDevice(void) {
    if (!gBootDevice) return 1;
    CloseHIDBootDevice(gBootDevice);
    gBootDevice = nullptr;
    return 0;
}

// Either output may be null. Both are raw bytes without a terminating zero, and neither is written
// when the transfer fails.
int GetBootVersion(unsigned char *chipSN, unsigned char *BootVersion) {
    std::array<std::uint8_t, kReadIdentity.answerSize> answer{};
    const int result = Exchange(kReadIdentity, {}, answer);
    if (result != 0) return result;
    if (chipSN) std::copy_n(answer.begin() + kIdentitySnAt, FINGERIO_BOOT_CHIP_SN_SIZE, chipSN);
    if (BootVersion) std::copy_n(answer.begin() + kIdentityVersionAt, FINGERIO_BOOT_VERSION_SIZE, BootVersion);
    return 0;
}

int SetCodeStartAddr(const unsigned char *pResetHandleAddr, unsigned int ColdEndAddr) {
    if (!pResetHandleAddr) return kBadArgument;
    std::array<std::uint8_t, kEntrySize + kStartTail.size()> data{};
    std::copy_n(pResetHandleAddr, kEntrySize, data.begin());
    std::copy(kStartTail.begin(), kStartTail.end(), data.begin() + kEntrySize);
    byteorder::PutLe32(data.data() + kEndAddressAt, ColdEndAddr);
    // Summed after the end address is in place, so that the sum covers the bytes really sent.
    Add2CodeECC(data.data(), static_cast<int>(data.size()));
    return Exchange(kStartProgram, data);
}

// Takes a segment as it lies in the file: length, load address, program. The pointer carries no
// size, so the caller must make sure that the stated length really follows the head.
int DownCodeSegment(const unsigned char *segmentPoint) {
    if (!segmentPoint) return kBadArgument;
    const std::uint32_t length = byteorder::Le32(segmentPoint);
    if (length > FINGERIO_FIRMWARE_MAX_FILE_SIZE) return kBadArgument;
    return WriteSegment(byteorder::Le32(segmentPoint + kAddressSize), {segmentPoint + kSegmentHead, length}, {});
}

int SetCheckSum(unsigned int CodeECC) {
    // Low byte first: a sum of 0x12345 goes out as 45 23 and then the mark 01. These three bytes
    // are not added to the running sum.
    const std::array<std::uint8_t, 3> data{static_cast<std::uint8_t>(CodeECC), static_cast<std::uint8_t>(CodeECC >> 8),
                                           kFinishMark};
    return Exchange(kFinishWithSum, data);
}

// A null pointer or a length of 0 or less adds nothing and just returns the current sum.
unsigned int Add2CodeECC(const unsigned char *rawData, int len) {
    if (rawData && len > 0)
        for (int i = 0; i < len; ++i) gCodeECC += rawData[i];
    return gCodeECC;
}

int Communicate(void *handle, const unsigned char *SenData, int nSendDataLen, unsigned char *ReceiveData,
                int nReceiveLen, int bCRC) {
    return HIDCommunicate(handle, SenData, nSendDataLen, ReceiveData, nReceiveLen, bCRC);
}

}  // extern "C"
