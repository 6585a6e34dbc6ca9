/*
 * Feeds arbitrary bytes to the library as if a fingerprint module, a serial line or a bitmap file
 * had supplied them. The HID and USB runs install a scripted backend, open a device on it, issue
 * commands chosen by the input, then close the device and remove the backend. The other runs pass
 * the bytes to the frame collector, the block decoders or the bitmap reader and abort on a result
 * outside the expected set. Backends and the current device handle are global state, so runs must
 * not overlap, and each one resets what it installed.
 */
#include "device_input_fuzz.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fingerio.h"
#include "hid_script.h"
#include "protocol/state.h"
#include "protocol/stream_frame.h"
#include "usb_script.h"

namespace testrig {
namespace {

// Reads the fuzz input as a stream of choices.
class Choices {
public:
    explicit Choices(std::span<const std::uint8_t> input) : input_(input) {}
    bool empty() const { return next_ >= input_.size(); }
    // Past the end of the input this gives 0, so callers may draw freely, but a loop has to test
    // empty() to finish.
    std::uint8_t Byte() { return next_ < input_.size() ? input_[next_++] : 0; }
    // Draws two bytes and reduces them to 0..limit, both ends included: a drawn 300 with limit 100
    // gives 300 % 101 = 98. A limit of 0 or less gives 0 and uses up no input.
    int Up(int limit) { return limit <= 0 ? 0 : ((Byte() << 8) | Byte()) % (limit + 1); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t next_ = 0;
};

// One report as a module might send it: nothing, random bytes, or a frame head with
// any LEN, any identifier and any content, of any length up to what was asked.
int Report(Choices &c, std::span<std::uint8_t> report) {
    // Kind 0 is silence, 1 a full random report, 2 a frame head with a random LEN, and 3 a frame
    // with matching LEN and sum. Once the input is used up the kind is 0, so the module falls
    // silent and commands waiting for data get no more reports.
    const int kind = c.Byte() % 4;
    if (kind == 0) return -1;
    const int length = kind == 1 ? static_cast<int>(report.size()) : c.Up(static_cast<int>(report.size()));
    for (int i = 0; i < length; ++i) report[i] = c.Byte();
    if (kind >= 2 && length >= 9) {
        report[0] = 0x01;
        report[1] = 0xEF;
        // 0x07 is listed twice, so it comes up for half of the byte values.
        report[6] = std::array<std::uint8_t, 4>{0x02, 0x07, 0x08, 0x07}[c.Byte() % 4];
        if (kind == 3) {  // a LEN that fits, with a correct sum
            // 11 is the nine bytes of the head plus the two of the sum: a report of 40 bytes
            // leaves room for up to 29 bytes of content.
            const int content = c.Up(std::min(length - 11, 300));
            // LEN counts the content and the sum, high byte first: 300 bytes of content give 302,
            // stored as 0x01 0x2E.
            report[7] = static_cast<std::uint8_t>((content + 2) >> 8);
            report[8] = static_cast<std::uint8_t>(content + 2);
            unsigned sum = 0;
            // The sum runs from the identifier at index 6 over LEN to the last content byte; the
            // bytes before it do not count.
            for (int i = 6; i < 9 + content; ++i) sum += report[i];
            report[9 + content] = static_cast<std::uint8_t>(sum >> 8);
            report[10 + content] = static_cast<std::uint8_t>(sum);
        }
    }
    return length;
}

// Every receiving command, as the input chooses, on an open device.
void RunCommands(Choices &choices, void *h) {
    constexpr unsigned a = 0xFFFFFFFF;
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE), templet(2048), page(512), small(350);
    int x = 0, y = 0, z = 0;
    // Each round uses at least the byte that picks the command, so the loop ends even if the
    // device never answers.
    while (!choices.empty()) {
        switch (choices.Byte() % 20) {
        case 0:
            PSDetectFP(h, a);
            break;
        case 1:
            PSGetRawImage(h, a, image.data(), &x);
            break;
        case 2:
            PSMatch(h, a, &x, &y, &z);
            break;
        case 3:
            PSSearch(h, a, 1, 0, 100, &x, &y);
            break;
        case 4:
            PSReadInfPage(h, a, page.data());
            break;
        case 5:
            // For this call x goes in as the room in templet and comes back changed by it or by
            // other commands, so it is set again each time.
            x = 2048;
            PSUpChar(h, a, 1, 0, 0, templet.data(), &x);
            break;
        case 6:
            PSUpImage(h, a, image.data(), &x, choices.Byte() % 3 == 0 ? 7 : 0);
            break;
        case 7:
            PSReadInfo(h, a, 0, small.data());
            break;
        case 8:
            PSReadIndexTable(h, a, 0, small.data());
            break;
        case 9:
            PSReadParTable(h, a, small.data());
            break;
        case 10:
            PSGetRSAEncrypt(h, a, small.data(), &x, small.data(), 10);
            break;
        case 11:
            PSTransfer360(h, a, small.data(), 5, small.data(), &x);
            break;
        case 12:
            PSReadSN(h, a, small.data());
            break;
        case 13:
            // The length stays at 600 or less, well inside the 2048 bytes of templet.
            PSCalculateData(h, a, templet.data(), 0, 42, choices.Up(600));
            break;
        case 14:
            PSDownImage(h, a, image.data(), FINGERIO_IMAGE_SIZE);
            break;
        case 15:
            PSDownChar(h, a, 1, templet.data(), 2048);
            break;
        case 16:
            PSGetChipStatus(h, a, &x);
            break;
        case 17:
            PSTemplateNum(h, a, &x);
            break;
        case 18:
            PSImage2Jpeg(h, a, &x);
            break;
        default:
            PSIsKeyExist(h, a, 0, 41, &x);
            break;
        }
    }
    // The random-data reply may hold up to 346 bytes: it goes to a buffer that size.
    PSGetRandomData(h, a, small.data());
}

// One block a USB module might send: nothing, random bytes, a frame with a correct
// sum, or a mass-storage status with the right signature and tag.
std::vector<std::uint8_t> UsbBlock(Choices &c) {
    std::vector<std::uint8_t> block;
    switch (c.Byte() % 4) {
    case 0:
        break;
    case 1:
        block.resize(static_cast<std::size_t>(c.Up(4096)));
        for (auto &b : block) b = c.Byte();
        break;
    case 2: {
        const int content = c.Up(340);
        block = {0xEF,
                 0x01,
                 0xFF,
                 0xFF,
                 0xFF,
                 0xFF,
                 std::array<std::uint8_t, 3>{0x02, 0x07, 0x08}[c.Byte() % 3],
                 static_cast<std::uint8_t>((content + 2) >> 8),
                 static_cast<std::uint8_t>(content + 2)};
        for (int i = 0; i < content; ++i) block.push_back(c.Byte());
        unsigned sum = 0;
        for (std::size_t i = 6; i < block.size(); ++i) sum += block[i];
        block.push_back(static_cast<std::uint8_t>(sum >> 8));
        block.push_back(static_cast<std::uint8_t>(sum));
        // Zeros may follow the frame, as in a block longer than its content, but the frame itself
        // is not cut: 20 bytes with 64 drawn become 64, and with 10 drawn stay 20.
        block.resize(static_cast<std::size_t>(std::max<int>(static_cast<int>(block.size()), c.Up(512))), 0);
        break;
    }
    default:
        // A status has 13 bytes: four of signature, four of tag, four of residue with the lower
        // two random, and a final status of 0 or 1.
        block = {
            'U', 'S', 'B', 'S', 'S', 'y', 'n', 'o', c.Byte(), c.Byte(), 0, 0, static_cast<std::uint8_t>(c.Byte() % 2)};
        break;
    }
    return block;
}

void RunCommandsOverUsb(std::span<const std::uint8_t> input, int vendor, int product, int kind) {
    auto script = std::make_shared<UsbScript>(vendor, product);
    // All blocks are built before the device is opened. A second reader then starts again at the
    // first byte to choose the commands, so the same input serves twice and neither use shifts the
    // other.
    Choices blocks(input);
    while (!blocks.empty()) script->in.push_back(UsbBlock(blocks));
    fingerio::usbfs::InstallSystem(script);
    void *h = nullptr;
    // The first input byte also picks the packet size setting, 0 to 3, with 2 for empty input. The
    // open is expected to succeed on every input, so a failure ends the run.
    if (OpenDeviceEx(&h, kind, 0, 0, input.empty() ? 2 : input[0] % 4, 0) != 0) std::abort();
    Choices choices(input);
    RunCommands(choices, h);
    CloseDeviceEx(h);
    fingerio::usbfs::InstallSystem(nullptr);
}

// The input as a serial byte stream, then silence.
class InputStream final : public fingerio::protocol::ByteSource {
public:
    explicit InputStream(std::span<const std::uint8_t> input) : input_(input) {}
    // Returns 1 with a byte, or 0 at the end of the input, leaving the caller's variable as it
    // was.
    int Next(std::uint8_t &byte) override {
        if (next_ >= input_.size()) return 0;
        byte = input_[next_++];
        return 1;
    }
    bool exhausted() const { return next_ >= input_.size(); }

private:
    std::span<const std::uint8_t> input_;
    std::size_t next_ = 0;
};

}  // namespace

void RunCommandsOnReports(std::span<const std::uint8_t> input) {
    auto script = std::make_shared<HidScript>();
    Choices choices(input);
    // Reports and commands draw from the same reader, so the bytes a report uses up are gone for
    // the next command. The lambda holds a reference to the local reader, so the backend has to be
    // removed before this function returns.
    script->answer = [&choices](std::span<std::uint8_t> report) { return Report(choices, report); };
    fingerio::hid::InstallBackend(script);
    void *h = nullptr;
    // Packet sizes run from 32 to 256: a first byte of 5 gives 32 << 1 = 64, and empty input gives
    // 128.
    if (OpenHIDDevice(&h, 0, 32 << (input.empty() ? 2 : input[0] % 4)) != 0) std::abort();
    RunCommands(choices, h);
    CloseHIDDevice(h);
    fingerio::hid::InstallBackend(nullptr);
}

void RunCommandsOnBulkReads(std::span<const std::uint8_t> input) {
    RunCommandsOverUsb(input, FINGERIO_USB_BULK_VENDOR, FINGERIO_USB_BULK_PRODUCT, FINGERIO_KIND_USB_BULK);
}

void RunCommandsOnMassStorage(std::span<const std::uint8_t> input) {
    RunCommandsOverUsb(input, FINGERIO_UDISK_VENDOR, FINGERIO_UDISK_PRODUCT, FINGERIO_KIND_UDISK);
}

void CollectFramesFromStream(std::span<const std::uint8_t> input) {
    // Frames of a serial device: the stream is searched for EF 01.
    tDevHandle serial{FINGERIO_KIND_SERIAL, 128, nullptr, nullptr, nullptr};
    // The global pointer refers to a local variable, so it is cleared again at the end of the
    // function.
    fingerio::protocol::DevHandleTemp = &serial;
    InputStream stream(input);
    std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
    // Declared outside the loop so that bytes read beyond one frame are still there for the next
    // call.
    std::vector<std::uint8_t> overread;
    // The cap of 64 calls bounds the work for one input.
    for (int frames = 0; frames < 64 && !stream.exhausted(); ++frames) {
        const int result = fingerio::protocol::CollectFrame(stream, package.data(), overread);
        if (result != 0 && result != 9 && result != -101) std::abort();
        if (result == 0 && (GetPackageLength(package.data()) > MAX_PACKAGE_SIZE || overread.size() > 2048))
            std::abort();
    }
    fingerio::protocol::DevHandleTemp = nullptr;
}

void DecodeBlock(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> block(input.begin(), input.end());
    std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
    // Starting at -1 makes a decoder that reports success without setting the length fail the
    // range check.
    int length = -1;
    const int size = static_cast<int>(block.size());
    const int usb = DeCodeUSB(block.data(), size, package.data(), &length);
    if (usb != 0 && usb != 6 && usb != 9) std::abort();
    if (usb == 0 && (length < 3 || length > MAX_PACKAGE_SIZE)) std::abort();
    if (usb == 0) VerifyResponsePackage(RESPONSE, package.data());
    length = -1;
    // This decoder reports success as 1, where DeCodeUSB uses 0, and its upper bound on the length
    // is 8 lower.
    if (DeCode(block.data(), size, package.data(), &length) == 1 && (length < 3 || length > MAX_PACKAGE_SIZE - 8))
        std::abort();
}

void LoadBitmapFile(std::span<const std::uint8_t> input) {
    // mkstemp writes the real name over the X's, so the path has to be a writable array.
    char path[] = "/tmp/fingerio-fuzz-bmp-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    if (!input.empty() && write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
    close(fd);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    const int result = GetDataFromBMP(path, image.data());
    // The file is removed before the result is checked, so an abort there does not leave it
    // behind.
    std::remove(path);
    if (result != 0 && result != 1) std::abort();
}

}  // namespace testrig
