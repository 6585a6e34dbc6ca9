// The device dispatcher and the HID transport, on virtual modules in the test process
// and on a scripted HID device where a module would have to misbehave on purpose.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "fingerio.h"
#include "hid_script.h"
#include "module/in_process.h"
#include "transport/hid_backend.h"
#include "usb_script.h"

namespace {

// A second value for "no handle" beside null; the tests pass both and expect the same codes for
// them.
void *const kAllOnes = reinterpret_cast<void *>(~std::uintptr_t{0});

// Every receive answered with a report of the next scripted length.
std::shared_ptr<testrig::HidScript> ScriptedLengths(std::deque<int> &lengths) {
    // The lambda holds the deque by reference: it must outlive the script, and a test can refill
    // it between calls. An empty deque makes the receive fail with -1, and a length above the
    // report's size is cut down to it.
    auto script = std::make_shared<testrig::HidScript>();
    script->answer = [&lengths](std::span<std::uint8_t> report) {
        if (lengths.empty()) return -1;
        const int length = std::min<int>(lengths.front(), static_cast<int>(report.size()));
        lengths.pop_front();
        std::fill_n(report.begin(), length, 0x77);
        return length;
    };
    return script;
}

// The installed backend is shared by the whole process. TearDown runs even after a failed ASSERT,
// so no test hands its modules on to the next.
class WithBackend : public ::testing::Test {
protected:
    void Use(std::shared_ptr<fingerio::hid::Backend> backend) { fingerio::hid::InstallBackend(std::move(backend)); }
    void TearDown() override { fingerio::hid::InstallBackend(nullptr); }
};

using Dispatcher = WithBackend;
using HidTransport = WithBackend;

TEST_F(Dispatcher, KindsAndAccessors) {
    // No USB device tree, no serial port.
    fingerio::usbfs::InstallSystem(std::make_shared<testrig::UsbScript>());
    // A folder that does not exist keeps the serial search away from the ports of the machine
    // running the test.
    setenv("FINGERIO_SERIAL_PATH", "/nonexistent-folder/ttyS%d", 1);
    // The handle starts as its own address, a value no open would produce, so the comparison
    // further down shows whether a failed open wrote to it.
    void *handle = &handle;
    EXPECT_EQ(OpenDeviceEx(&handle, FINGERIO_KIND_HID, 0, 0, 2, 0), -1);
    EXPECT_EQ(OpenDeviceEx(&handle, 7, 0, 0, 2, 0), -1);
    // The answer is 6 and not the 1 of a missing module, although none is there: the size code is
    // refused first.
    EXPECT_EQ(OpenDeviceEx(&handle, FINGERIO_KIND_UDISK, 0, 0, 4, 0), 6) << "no packet size code";
    for (int kind : {FINGERIO_KIND_USB_BULK, FINGERIO_KIND_SERIAL, FINGERIO_KIND_UDISK})
        EXPECT_EQ(OpenDeviceEx(&handle, kind, 1, 6, 2, 0), 1) << "no module of kind " << kind;
    EXPECT_EQ(handle, &handle) << "left untouched";
    fingerio::usbfs::InstallSystem(nullptr);
    unsetenv("FINGERIO_SERIAL_PATH");
    for (void *none : {static_cast<void *>(nullptr), kAllOnes}) {
        EXPECT_EQ(GetDevType(none), -1);
        EXPECT_EQ(GetDevPacketSize(none), -1);
        EXPECT_EQ(SetDevPacketSize(none, 64), -1);
        EXPECT_EQ(JPSetPackSize(none, 1), -1);
        EXPECT_EQ(CloseDeviceEx(none), 101);
        EXPECT_EQ(CloseHIDDevice(none), 1);
    }
    EXPECT_EQ(GetUDiskNums(), 1);
    EXPECT_EQ(GetUSNDevNums(), 1);
}

TEST_F(HidTransport, OpenByDeviceNumber) {
    auto none = std::make_shared<fpsim::InProcessModules>(0);
    Use(none);
    void *h = nullptr;
    EXPECT_EQ(OpenHIDDevice(&h, -1, 128), 6);
    EXPECT_EQ(OpenHIDDevice(&h, 0, 128), 3);

    auto one = std::make_shared<fpsim::InProcessModules>(1);
    Use(one);
    EXPECT_EQ(OpenHIDDevice(&h, 1, 128), 3) << "no second module";
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    EXPECT_EQ(GetDevType(h), FINGERIO_KIND_HID);
    EXPECT_EQ(CloseDeviceEx(h), 101) << "HID devices close through CloseHIDDevice";
    // The 2 is the module's answer to the command, not a handle error such as 101, so the refused
    // close left the connection working.
    EXPECT_EQ(PSDetectFP(h, 0xFFFFFFFF), 2) << "and stay open";
    EXPECT_EQ(JPSetPackSize(h, 0), 0);
    EXPECT_EQ(GetDevPacketSize(h), 32);
    EXPECT_EQ(CloseHIDDevice(h), 0);

    auto two = std::make_shared<fpsim::InProcessModules>(2);
    Use(two);
    ASSERT_EQ(OpenHIDDevice(&h, 7, 128), 0) << "any number but 0 opens the second";
    EXPECT_EQ(PSDetectFP(h, 0xFFFFFFFF), 2);
    // The last command shows which module was opened. Its 12 bytes are header 2, address 4,
    // identifier 1, length 2, instruction 1 and sum 2.
    EXPECT_EQ(two->module(1).lastCommand().size(), 12u);
    EXPECT_TRUE(two->module(0).lastCommand().empty());
    CloseHIDDevice(h);
}

TEST_F(HidTransport, ReportArgumentsAndNoDevice) {
    auto modules = std::make_shared<fpsim::InProcessModules>(1);
    Use(modules);
    void *h = nullptr;
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    std::array<unsigned char, 256> report{};
    // One thing is wrong at a time: first the right leading byte with 255 bytes instead of 256,
    // then the right size with a leading 2.
    report[0] = 1;
    EXPECT_EQ(HIDCtrlSendData(h, report.data(), 255, 0), 6);
    report[0] = 2;
    EXPECT_EQ(HIDCtrlSendData(h, report.data(), 256, 0), 6);
    int length = 256;
    EXPECT_EQ(HIDCtrlRevData(h, report.data(), &length, 0), 6);
    EXPECT_TRUE(modules->module(0).reportsIn().empty()) << "refused reports are not sent";

    // Identifier, length 3 (one instruction byte and two for the sum), the instruction, and room
    // for the sum.
    const unsigned char package[] = {CMD, 0x00, 0x03, 0x01, 0, 0};
    unsigned char into[MAX_PACKAGE_SIZE];
    // A working module stays open during the loop, so a call that fell back on it instead of
    // refusing the handle would leave a report there.
    for (void *none : {static_cast<void *>(nullptr), kAllOnes}) {
        EXPECT_EQ(SendPackage(none, 0xFFFFFFFF, package, 0), 101);
        EXPECT_EQ(GetPackage(none, into, 256, 0), 101);
        EXPECT_EQ(SendPackageHID(none, 0xFFFFFFFF, package, 0), 101);
        EXPECT_EQ(GetPackageHID(none, into, 256, 0), 101);
        EXPECT_EQ(HIDCtrlSendData(none, report.data(), 256, 0), 101);
        EXPECT_EQ(HIDCtrlRevData(none, report.data(), &length, 0), 101);
        EXPECT_EQ(HIDGetImage(none, into, 92160), 101);
        EXPECT_EQ(PSGetImage(none, 0xFFFFFFFF), 101);
    }
    EXPECT_TRUE(modules->module(0).reportsIn().empty());
    CloseHIDDevice(h);
}

TEST_F(HidTransport, LongSendCutsIntoReportsOf255) {
    auto modules = std::make_shared<fpsim::InProcessModules>(1);
    Use(modules);
    void *h = nullptr;
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    std::vector<unsigned char> block(600);
    // The pattern repeats every 251 bytes, not every 255, so the reports differ: they begin with
    // 1, 5 and 9. A block sent twice or out of order would not compare equal.
    for (int i = 0; i < 600; ++i) block[i] = static_cast<unsigned char>(i % 251 + 1);
    EXPECT_EQ(HIDCtrlSendDataLong(h, block.data(), 600, 0), 0);
    const auto &reports = modules->module(0).reportsIn();
    ASSERT_EQ(reports.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(reports[r].size(), 256u);
        EXPECT_EQ(reports[r][0], 1);
        // 600 bytes are 255 + 255 + 90. The last report is still 256 bytes long, but only its
        // first 90 data bytes are compared.
        const int carried = r < 2 ? 255 : 90;
        EXPECT_TRUE(std::equal(block.begin() + 255 * r, block.begin() + 255 * r + carried, reports[r].begin() + 1))
            << r;
    }
    // An empty block succeeds without a report and 510 bytes take exactly two, with no empty one
    // after them: 3 + 0 + 2 gives the 5 below.
    EXPECT_EQ(HIDCtrlSendDataLong(h, block.data(), 0, 0), 0);
    EXPECT_EQ(HIDCtrlSendDataLong(h, block.data(), 510, 0), 0);
    EXPECT_EQ(modules->module(0).reportsIn().size(), 5u) << "k x 255 bytes take k reports";
    CloseHIDDevice(h);
}

TEST_F(HidTransport, ImageComesInThirtyReports) {
    std::deque<int> lengths;
    auto scripted = ScriptedLengths(lengths);
    Use(scripted);
    void *h = nullptr;
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    std::vector<unsigned char> image(92160, 0);
    // 30 x 3072 is 92160, the whole image. One receive more would find the deque empty and fail.
    lengths.assign(30, 3072);
    EXPECT_EQ(HIDGetImage(h, image.data(), 92160), 0);
    EXPECT_TRUE(lengths.empty());
    // This is the first byte of the second report, so the reports are laid end to end and not over
    // each other.
    EXPECT_EQ(image[3072], 0x77);

    lengths = {3072, 3072, 3000, 3072};
    EXPECT_EQ(HIDGetImage(h, image.data(), 92160), -101);
    EXPECT_EQ(lengths.size(), 1u) << "stops at the short report";

    // Packets may have up to 250 bytes. At 251 the call is refused before anything is sent, so the
    // length left over from the short image is not used up either.
    scripted->sent.clear();
    std::vector<unsigned char> packet(251, 0);
    std::array<unsigned char, 64> answer{};
    EXPECT_EQ(HIDCommunicate(h, packet.data(), 251, answer.data(), 64, 0), 3);
    EXPECT_TRUE(scripted->sent.empty());
    lengths = {256};
    std::vector<unsigned char> big(1000, 0);
    EXPECT_EQ(HIDCommunicate(h, packet.data(), 250, big.data(), 1000, 0), 0);
    EXPECT_EQ(big[255], 0x77);
    EXPECT_EQ(big[256], 0) << "no more than one report is copied";
    CloseHIDDevice(h);
}

TEST_F(HidTransport, HidHandlesAreNotTheDispatchersToClose) {
    auto modules = std::make_shared<fpsim::InProcessModules>(1);
    Use(modules);
    void *h = nullptr;
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    EXPECT_EQ(CloseDeviceEx(h), 101);
    EXPECT_EQ(PSDetectFP(h, 0xFFFFFFFF), 2) << "still open";
    EXPECT_EQ(CloseHIDDevice(h), 0);
}

TEST_F(HidTransport, DevicesWhoseConnectionIsClosedFailAtOnce) {
    // Device objects of the other kinds with nothing open behind them: a clear code,
    // nothing waited for.
    struct Case {
        int kind;
        int command, cipher, rawImage;
    };
    // Expected codes by kind. They are not interchangeable: the serial kind answers -101 to a
    // command but FINGERIO_NO_ROUTE to cipher data.
    const Case cases[] = {{FINGERIO_KIND_USB_BULK, -1, -1, -1},
                          {FINGERIO_KIND_SERIAL, -101, FINGERIO_NO_ROUTE, -101},
                          {FINGERIO_KIND_UDISK, -301, -301, -301}};
    for (const auto &c : cases) {
        // Built by hand instead of by an open call, with all ones in each of its three handles, so
        // there is a valid kind but no connection.
        tDevHandle object{c.kind, 128, kAllOnes, kAllOnes, kAllOnes};
        unsigned char image[FINGERIO_IMAGE_SIZE];
        int length = 0;
        EXPECT_EQ(PSGetImage(&object, 0xFFFFFFFF), c.command) << c.kind;
        EXPECT_EQ(PSDownCryptoData(&object, 0xFFFFFFFF, image, 16), c.cipher) << c.kind;
        // A complete frame whose sum is right (1 + 0 + 3 + 1 = 5), so the -1 cannot be blamed on
        // its form.
        const unsigned char frame[] = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05};
        EXPECT_EQ(PS_SB(&object, 0xFFFFFFFF, frame, 12, nullptr, nullptr, 0), -1) << "the frame cannot go out";
        EXPECT_EQ(PSGetRawImage(&object, 0xFFFFFFFF, image, &length), c.rawImage) << c.kind;
    }
}

}  // namespace
