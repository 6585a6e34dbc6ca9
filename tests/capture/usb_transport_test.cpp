// The USB transports above the usbfs seam: the device search, the ioctl arguments the
// library builds, announced bulk transfers, and the mass-storage wrappers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fingerio.h"
#include "usb_script.h"

namespace {

using testrig::UsbScript;
using Bytes = std::vector<std::uint8_t>;

// Installs a scripted usbfs system for each test and keeps hold of it, so that the test can line
// up answers and inspect requests while the library uses it.
class UsbTransport : public ::testing::Test {
protected:
    UsbScript &Use(std::shared_ptr<UsbScript> script) {
        script_ = std::move(script);
        fingerio::usbfs::InstallSystem(script_);
        return *script_;
    }
    void TearDown() override {
        // The handle is closed while the script is still installed, so that closing, too, goes to
        // the script. Tests that open no handle leave h_ null and skip this.
        if (h_) CloseDeviceEx(h_);
        fingerio::usbfs::InstallSystem(nullptr);
    }
    std::shared_ptr<UsbScript> script_;
    void *h_ = nullptr;
};

// A status wrapper as a module sends it.
Bytes Status(const char *tag, std::uint32_t residue, std::uint8_t status = 0) {
    // Lays out the 13 bytes: signature, four characters of the tag, the residue low byte first and
    // the status byte. A residue of 12 becomes 0x0C, 0, 0, 0.
    Bytes bytes{'U',
                'S',
                'B',
                'S',
                static_cast<std::uint8_t>(tag[0]),
                static_cast<std::uint8_t>(tag[1]),
                static_cast<std::uint8_t>(tag[2]),
                static_cast<std::uint8_t>(tag[3])};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(residue >> (8 * i)));
    bytes.push_back(status);
    return bytes;
}

TEST_F(UsbTransport, SearchExaminesThreeDigitNamesOnly) {
    UsbScript &usb = Use(std::make_shared<UsbScript>());
    usb.folders["/dev/bus/usb"] = {".", "..", "0001", "00a", "usb1", "001"};
    usb.folders["/dev/bus/usb/001"] = {"1234", "003", "002"};
    usb.nodes["/dev/bus/usb/001/003"] = testrig::DeviceDescriptor(0x2D9A, 0x00A0);
    usb.nodes["/dev/bus/usb/001/002"] = testrig::DeviceDescriptor(0x0453, 0x9005);
    pusb_device_t device = pusb_search_open(0x0453, 0x9005, 7);
    ASSERT_NE(device, nullptr);
    // Names with four characters or with a letter are dropped before they are examined. The rest
    // keep the order of the listing, so 003 comes before 002; its identity does not fit and the
    // search goes on.
    EXPECT_EQ(usb.examined,
              (std::vector<std::string>{"/dev/bus/usb/001", "/dev/bus/usb/001/003", "/dev/bus/usb/001/002"}));
    pusb_close(device);
    EXPECT_EQ(pusb_search_open(0x2109, 0x7638, 0), nullptr);
}

TEST_F(UsbTransport, NoModuleLeavesTheHandleAlone) {
    Use(std::make_shared<UsbScript>(0x2D9A, 0x00A0));
    // A recognisable value that is never followed as a pointer; it only shows whether a failed
    // open writes to the handle.
    void *untouched = reinterpret_cast<void *>(0x1234);
    EXPECT_EQ(OpenUSBEx(&untouched, 0, 128), 1);
    EXPECT_EQ(OpenUDiskEx(&untouched, 0, 128), 1);
    EXPECT_EQ(OpenDeviceEx(&untouched, FINGERIO_KIND_USB_BULK, 0, 0, 2, 0), 1);
    EXPECT_EQ(untouched, reinterpret_cast<void *>(0x1234));
    int count = 0;
    EXPECT_EQ(PSGetUDiskNum(&count), 0);
    EXPECT_EQ(count, 1) << "counted without looking at the bus";
    EXPECT_EQ(PSCloseDeviceEx(nullptr), 0) << "nothing open: the count stays at 0";
}

TEST_F(UsbTransport, EveryTransferIsAnnouncedByAVendorRequest) {
    UsbScript &usb = Use(std::make_shared<UsbScript>(0x0453, 0x9005));
    ASSERT_EQ(OpenDeviceEx(&h_, FINGERIO_KIND_USB_BULK, 0, 0, 3, 0), 0);
    EXPECT_EQ(GetDevPacketSize(h_), 256);
    EXPECT_TRUE(usb.Calls(USBDEVFS_CLAIMINTERFACE).empty()) << "used as the kernel enumerated it";

    const unsigned char frame[12] = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05};
    EXPECT_EQ(USBDownData(h_, frame, 12), 0);
    // 0xC0 marks a vendor request to the device that reads data back, here two bytes. The length
    // of the coming transfer travels in wValue; bRequest is 0 before data goes out and 1 before
    // data is fetched.
    auto control = usb.Calls(USBDEVFS_CONTROL).at(0).control;
    EXPECT_EQ(control.bRequestType, 0xC0);
    EXPECT_EQ(control.bRequest, 0);
    EXPECT_EQ(control.wValue, 12);
    EXPECT_EQ(control.wIndex, 0);
    EXPECT_EQ(control.wLength, 2);
    EXPECT_EQ(control.timeout, 500u);
    auto bulk = usb.Calls(USBDEVFS_BULK).at(0);
    EXPECT_EQ(bulk.bulk.ep, 0x01u);
    EXPECT_EQ(bulk.bulk.timeout, 10000u);
    EXPECT_EQ(bulk.data, Bytes(frame, frame + 12));

    // An image: one announcement of the low 16 bits of 92160, two halves read in
    // pieces of at most 4096 bytes.
    usb.calls.clear();
    // Twelve blocks make one half of the image, and every twelfth is the short one: 11 x 4096 +
    // 1024 = 46080, twice that 92160.
    for (int i = 0; i < 24; ++i) usb.in.push_back(Bytes(i % 12 == 11 ? 1024 : 4096, 0x5A));
    std::vector<unsigned char> image(92160);
    EXPECT_EQ(USBGetImage(h_, image.data(), 92160), 0);
    ASSERT_EQ(usb.Calls(USBDEVFS_CONTROL).size(), 1u);
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL)[0].control.bRequest, 1);
    // 92160 is 0x16800 and wValue has only 16 bits, so 0x6800 remains.
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL)[0].control.wValue, 0x6800);
    const auto reads = usb.Calls(USBDEVFS_BULK);
    ASSERT_EQ(reads.size(), 24u);
    EXPECT_EQ(reads[0].bulk.ep, 0x81u);
    EXPECT_EQ(reads[0].bulk.timeout, 8000u);
    EXPECT_EQ(reads[11].bulk.len, 1024u) << "46080 = 11 x 4096 + 1024";
    // The last byte of the buffer is filled, so the second half was stored behind the first and
    // not over it.
    EXPECT_EQ(image[92159], 0x5A);

    // Downloads go in four quarters after one announcement.
    usb.calls.clear();
    EXPECT_EQ(USBDownImage(h_, image.data(), 92160), 0);
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL).size(), 1u);
    EXPECT_EQ(usb.Calls(USBDEVFS_BULK).size(), 4u * 6u) << "23040 = 5 x 4096 + 2560 per quarter";
}

TEST_F(UsbTransport, ShortBulkReadIsAFailure) {
    UsbScript &usb = Use(std::make_shared<UsbScript>(0x0453, 0x9005));
    pusb_device_t device = pusb_search_open(0x0453, 0x9005, 0);
    ASSERT_NE(device, nullptr);
    pusb_endpoint_t ep = pusb_endpoint_open(device, 0x81, 0);
    ASSERT_NE(ep, nullptr);
    EXPECT_EQ(ep->ep, 1) << "the endpoint number without its direction";
    std::vector<unsigned char> buffer(5000);
    usb.in = {Bytes(4096, 1), Bytes(100, 2)};
    // The first request brings 4096 bytes and the second asks for the remaining 904 but gets 100.
    // The low-level read returns the sum, 4196, and leaves it to its caller to compare that with
    // the 5000 asked for.
    EXPECT_EQ(pusb_endpoint_read(ep, buffer.data(), 5000, 1000), 4196);
    EXPECT_EQ(usb.Calls(USBDEVFS_BULK).at(1).bulk.len, 904u);
    pusb_endpoint_close(ep);
    pusb_close(device);

    ASSERT_EQ(OpenUSBEx(&h_, 0, 128), 0);
    usb.in = {Bytes(4096, 1), Bytes(100, 2)};
    // The same two blocks, one layer up: here anything less than the full length becomes -3.
    EXPECT_EQ(BulkRecvPackage(buffer.data(), 5000, 1000), -3);
    EXPECT_EQ(USBGetData(h_, buffer.data(), 256, 0), -3) << "nothing came";
    EXPECT_EQ(BulkRecvPackage(nullptr, 10, 1000), 6);

    // Without a time-out the transfer is one submitted request, reaped when done.
    usb.calls.clear();
    usb.in = {Bytes(100, 3)};
    // The endpoint is opened as plain 1, without the direction bit; the read has to add it, which
    // is why 0x81 is expected below.
    ep = pusb_endpoint_open(device = pusb_search_open(0x0453, 0x9005, 0), 1, 0);
    // Time-out 0 selects this path. The 100 bytes come from the length stored in the reaped
    // request, not from the result of the reap call.
    EXPECT_EQ(pusb_endpoint_read(ep, buffer.data(), 300, 0), 100);
    const auto submitted = usb.Calls(USBDEVFS_SUBMITURB).at(0);
    EXPECT_EQ(submitted.urbType, USBDEVFS_URB_TYPE_BULK);
    EXPECT_EQ(submitted.urbEndpoint, 0x81);
    EXPECT_EQ(submitted.urbLength, 300);
    EXPECT_EQ(usb.Calls(USBDEVFS_REAPURB).size(), 1u);
    pusb_endpoint_close(ep);
    pusb_close(device);
}

TEST_F(UsbTransport, AnnouncementIsTriedAHundredTimesAndNoMoreWhenTheDeviceIsGone) {
    UsbScript &usb = Use(std::make_shared<UsbScript>(0x0453, 0x9005));
    ASSERT_EQ(OpenUSBEx(&h_, 0, 128), 0);
    // The script turns a negative result into EPIPE, an error that is worth another try.
    usb.control = [](const usbdevfs_ctrltransfer &) { return -1; };
    std::vector<unsigned char> block(256);
    EXPECT_EQ(USBGetData(h_, block.data(), 256, 0), -1);
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL).size(), 100u);
    // Data must not be asked for when the announcement was never accepted.
    EXPECT_TRUE(usb.Calls(USBDEVFS_BULK).empty());

    usb.calls.clear();
    usb.control = [](const usbdevfs_ctrltransfer &) { return 1; };  // a data stage of one byte is no answer
    // The announcement expects two bytes back, so one byte counts as a failure and is repeated
    // like an error. SendCtrlPackage reports failure as 0, unlike the calls around it.
    EXPECT_EQ(SendCtrlPackage(1, 256), 0);
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL).size(), 100u);

    usb.calls.clear();
    // From here each request fails with ENODEV, the one error shown here that ends the repeating
    // at once.
    usb.failWith = ENODEV;
    EXPECT_EQ(SendCtrlPackage(1, 256), 0);
    EXPECT_EQ(usb.Calls(USBDEVFS_CONTROL).size(), 1u) << "a vanished device is not asked again";
    EXPECT_EQ(PSGetImage(h_, 0xFFFFFFFF), -1);
}

TEST_F(UsbTransport, MassStorageOpenTakesTheInterfaceFromTheStorageDriver) {
    UsbScript &usb = Use(std::make_shared<UsbScript>(0x2109, 0x7638));
    ASSERT_EQ(OpenUDiskEx(&h_, 5, 128), 0);
    EXPECT_EQ(GetDevType(h_), FINGERIO_KIND_UDISK);
    ASSERT_EQ(usb.calls.size(), 2u);
    // The order matters: the kernel refuses a claim while another driver holds the interface, so
    // the storage driver is detached first, by a request wrapped in USBDEVFS_IOCTL.
    EXPECT_EQ(usb.calls[0].request, USBDEVFS_IOCTL);
    EXPECT_EQ(usb.calls[0].interfaceRequest.ifno, 0);
    EXPECT_EQ(static_cast<unsigned long>(usb.calls[0].interfaceRequest.ioctl_code), USBDEVFS_DISCONNECT);
    EXPECT_EQ(usb.calls[1].request, USBDEVFS_CLAIMINTERFACE);
    EXPECT_EQ(usb.calls[1].value, 0u);
}

TEST_F(UsbTransport, MassStorageWrappersAndTheirStatus) {
    UsbScript &usb = Use(std::make_shared<UsbScript>(0x2109, 0x7638));
    ASSERT_EQ(OpenUDiskEx(&h_, 0, 128), 0);
    const unsigned char frame[12] = {0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05};
    struct Case {
        const char *what;
        Bytes status;
        int result;
    };
    // A write's status must echo the asked length in its residue field.
    const Case writes[] = {{"residue echoed", Status("Syno", 12), 0},
                           {"residue 0", Status("Syno", 0), -303},
                           {"status failed", Status("Syno", 12, 1), -303},
                           {"another tag", Status("ABCD", 12), -303},
                           {"no status", {}, -303}};
    for (const auto &c : writes) {
        usb.calls.clear();
        // Drops any answer the previous case left unread, which would otherwise serve as the
        // status of this one.
        usb.in.clear();
        if (!c.status.empty()) usb.in.push_back(c.status);
        EXPECT_EQ(UDiskSendData(h_, frame, 12, 0), c.result) << c.what;
        const auto out = usb.Calls(USBDEVFS_BULK);
        // The wrapper and the data go out first and the status is read after them, so a bad status
        // cannot keep the data from being sent.
        ASSERT_GE(out.size(), 2u);
        const Bytes wrapper = out[0].data;
        ASSERT_EQ(wrapper.size(), 31u);
        // The signature and the tag are followed by the length 12 in four bytes, low byte first,
        // then the direction flag 0x00 for data to the device, unit 0, a command of 10 bytes and
        // its first byte, 0x86.
        EXPECT_EQ(Bytes(wrapper.begin(), wrapper.begin() + 16),
                  (Bytes{'U', 'S', 'B', 'C', 'S', 'y', 'n', 'o', 0x0C, 0, 0, 0, 0x00, 0, 10, 0x86}));
        // The remaining command bytes are zero; the wrapper keeps its fixed 31 bytes whatever the
        // command's length.
        EXPECT_EQ(Bytes(wrapper.begin() + 16, wrapper.end()), Bytes(15, 0));
        EXPECT_EQ(out[1].data, Bytes(frame, frame + 12));
    }

    // A read's status need not echo anything but its tag.
    const Case reads[] = {{"residue 0", Status("Syno", 0), 0},
                          {"any residue", Status("Syno", 77), 0},
                          {"another tag", Status("ABCD", 0), -313},
                          {"status failed", Status("Syno", 0, 1), -313}};
    for (const auto &c : reads) {
        usb.calls.clear();
        // On a read the data comes before its status, so the blocks are queued in that order.
        usb.in = {Bytes(12, 0x42), c.status};
        std::vector<unsigned char> block(12);
        int length = 12;
        EXPECT_EQ(UDiskRevData(h_, block.data(), &length, 0), c.result) << c.what;
        EXPECT_EQ(length, 12);
        const Bytes wrapper = usb.Calls(USBDEVFS_BULK).at(0).data;
        // The flag 0x80 says that data flows to the host, and the command byte differs from the
        // one for writes: 0x85 instead of 0x86.
        EXPECT_EQ(wrapper[12], 0x80);
        EXPECT_EQ(wrapper[15], 0x85);
        EXPECT_EQ(usb.Calls(USBDEVFS_BULK).at(0).bulk.timeout, 8000u);
    }
    usb.in = {Bytes(5, 0x42)};
    std::vector<unsigned char> block(12);
    int length = 12;
    // Five of twelve bytes give a code of their own, so a short data stage can be told from a bad
    // status, which gives -313.
    EXPECT_EQ(UDiskRevData(h_, block.data(), &length, 0), -312) << "the data came short";

    // An image: two read wrappers of 46080 bytes each.
    usb.calls.clear();
    usb.in.clear();
    // Each half needs its own status after its twelve blocks. Were the first one missing, the next
    // half's data would be taken in its place.
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 12; ++i) usb.in.push_back(Bytes(i == 11 ? 1024 : 4096, 0x11));
        usb.in.push_back(Status("Syno", 0));
    }
    std::vector<unsigned char> image(92160);
    EXPECT_EQ(UDiskGetImage(h_, image.data(), 92160), 0);
    std::vector<Bytes> wrappers;
    // Only wrappers are 31 bytes long in this exchange; the recorded reads carry no outgoing data
    // and are passed over.
    for (const auto &call : usb.Calls(USBDEVFS_BULK))
        if (call.data.size() == 31) wrappers.push_back(call.data);
    ASSERT_EQ(wrappers.size(), 2u);
    // The length field holds 46080, which is 0xB400, low byte first.
    for (const auto &wrapper : wrappers)
        EXPECT_EQ(Bytes(wrapper.begin() + 8, wrapper.begin() + 12), (Bytes{0x00, 0xB4, 0, 0}));
    // With nothing queued, each read by the library times out. The upload fails for want of data
    // and the download for want of a status, each with its own code.
    usb.in.clear();
    EXPECT_EQ(UDiskGetImage(h_, image.data(), 92160), -33);
    EXPECT_EQ(UDiskDownImage(h_, image.data(), 92160), -34);
}

}  // namespace
