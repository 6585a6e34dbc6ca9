// Packages and frames: the bytes on the wire and the checks of what comes back.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fingerio.h"
#include "module/in_process.h"
#include "transport/hid_backend.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Frames built while the current device is not a HID device.
class Frames : public ::testing::Test {
protected:
    // The current device outlives a single test, and while it is a HID device DeCodeUSB wants 0x01
    // 0xEF instead of 0xEF 0x01, so it is cleared before each test here.
    void SetUp() override { SendPackage(nullptr, 0, nullptr, 0); }  // no current device

    // FillPackage counts 3 head bytes, the content and 2 checksum bytes, hence size + 5. EnCode
    // puts 2 header and 4 address bytes in front, so one content byte gives a 12-byte frame.
    Bytes Frame(int identifier, const Bytes &content) {
        std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
        // data() of an empty vector may be null, so a real byte stands in for it when the content
        // length is 0.
        const unsigned char none = 0;
        const int length = FillPackage(package.data(), identifier, static_cast<int>(content.size()),
                                       content.empty() ? &none : content.data());
        EXPECT_EQ(length, static_cast<int>(content.size()) + 5);
        std::array<unsigned char, 370> frame{};
        int frameLength = 0;
        EXPECT_EQ(EnCode(0xFFFFFFFF, package.data(), length, frame.data(), &frameLength), 0);
        return {frame.begin(), frame.begin() + frameLength};
    }
};

TEST_F(Frames, WorkedExamples) {
    // The length field counts the content and the 2 checksum bytes: 1 + 2 = 3. The checksum covers
    // type, length and content, 0x01 + 0x00 + 0x03 + 0x01 = 0x05, but neither header nor address.
    EXPECT_EQ(Frame(CMD, {0x01}), (Bytes{0xEF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05}));
    const Bytes readPage = Frame(CMD, {0x16});
    EXPECT_EQ(Bytes(readPage.end() - 2, readPage.end()), (Bytes{0x00, 0x1A}));
    // 0x01 + 0x01 + 0x2E + 300 x 0xFF = 0x12B04: only the low 16 bits are sent.
    const Bytes wrapped = Frame(CMD, Bytes(300, 0xFF));
    ASSERT_EQ(wrapped.size(), 311u);
    EXPECT_EQ(Bytes(wrapped.end() - 2, wrapped.end()), (Bytes{0x2B, 0x04}));
    const Bytes data = Frame(DATA, {0xAB});
    // Byte 6 is the package type, the first byte after header and address.
    EXPECT_EQ(data[6], DATA);
    EXPECT_EQ(Frame(ENDDATA, {})[6], ENDDATA);
}

TEST_F(Frames, PackageBuilding) {
    std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
    const unsigned char content[] = {0x01};
    EXPECT_EQ(FillPackage(package.data(), RESPONSE, 1, content), 0) << "a reply is not built";
    EXPECT_EQ(FillPackage(nullptr, CMD, 1, content), 0);
    // 348 content bytes and the 3-byte head come to 351, one more than the 350-byte buffer.
    EXPECT_EQ(FillPackage(package.data(), CMD, MAX_PACKAGE_SIZE - 2, content), 0) << "must fit the package buffer";
    EXPECT_EQ(FillPackage(package.data(), CMD, 4, nullptr), 0);
    EXPECT_EQ(package[0], CMD) << "the head is written before the content is found missing";
    // The head left by the refused call says 4 + 2 = 6, and the whole package adds the 3 head
    // bytes: 9.
    EXPECT_EQ(GetPackageContentLength(package.data()), 6);
    EXPECT_EQ(GetPackageLength(package.data()), 9);
    EXPECT_EQ(GetPackageLength(nullptr), 0);

    std::array<unsigned char, 370> frame{};
    // Starting at 7 shows that a refused EnCode sets the length to 0 instead of leaving it alone.
    int frameLength = 7;
    EXPECT_EQ(EnCode(0, package.data(), 347, frame.data(), &frameLength), 6);
    EXPECT_EQ(frameLength, 0);
    // The length argument decides the frame size, not the package head, which still says 9: 346 +
    // 6 = 352.
    EXPECT_EQ(EnCode(0, package.data(), 346, frame.data(), &frameLength), 0);
    EXPECT_EQ(frameLength, 352);

    const unsigned char raw[] = {0x34};
    // EnCodeEx builds the package from raw content itself and returns 1 on success, where EnCode
    // returns 0. The address goes out high byte first, and the sum is 0x01 + 0x03 + 0x34 = 0x38.
    EXPECT_EQ(EnCodeEx(0x12345678, CMD, raw, 1, frame.data(), &frameLength), 1);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + frameLength),
              (Bytes{0xEF, 0x01, 0x12, 0x34, 0x56, 0x78, 0x01, 0x00, 0x03, 0x34, 0x00, 0x38}));
    EXPECT_EQ(EnCodeEx(0, CMD, raw, 1, nullptr, &frameLength), 0);

    FillPackage(package.data(), CMD, 1, content);
    // The second and third arguments replace the header and the checksum, so a deliberately wrong
    // frame can be made. Length 6 is one content byte + 5.
    EXPECT_EQ(EnCode_Test(0xFFFFFFFF, 0xABCD, 0x1234, package.data(), 6, frame.data(), &frameLength), 1);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + frameLength),
              (Bytes{0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x12, 0x34}));
    EXPECT_EQ(EnCode_Test(0xFFFFFFFF, 0xEF01, 0, package.data(), 6, frame.data(), &frameLength), 1);
    EXPECT_EQ(frame[11], 0x05) << "wCheck 0: the computed sum";
}

TEST_F(Frames, DecodersDifferOnTheChecksum) {
    Bytes frame = Frame(CMD, {0x16});
    frame.back() ^= 0xFF;
    std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
    int length = 0;
    // DeCodeUSB accepts the damaged checksum, and its 0 means success. The length of 4 is head and
    // content without the checksum.
    EXPECT_EQ(DeCodeUSB(frame.data(), static_cast<int>(frame.size()), package.data(), &length), 0);
    EXPECT_EQ(length, 4);
    // For DeCode 0 is the failure and 1 the success, so the two results must not be tested alike.
    EXPECT_EQ(DeCode(frame.data(), static_cast<int>(frame.size()), package.data(), &length), 0);
    EXPECT_EQ(length, 0);
    frame.back() ^= 0xFF;
    EXPECT_EQ(DeCode(frame.data(), static_cast<int>(frame.size()), package.data(), &length), 1);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(Bytes(package.begin(), package.begin() + 4), (Bytes{0x01, 0x00, 0x03, 0x16}));
    EXPECT_EQ(DeCodeUSB(nullptr, 12, package.data(), &length), 6);
}

TEST_F(Frames, DeviceLengthsThatDoNotFitAreRefused) {
    struct Case {
        int announced, block, expected;
    };
    // LEN + 1 bytes are copied into a 350-byte package from a block of the given size.
    const Case cases[] = {
        {349, 1024, 0}, {350, 1024, 9}, {0xFFFF, 1024, 9}, {249, 256, 0}, {250, 256, 9}, {1, 256, 9}, {2, 256, 0},
    };
    // Both limits bind: 349 + 1 = 350 just fills the package, and in a 256-byte block the copy
    // starts at byte 6, so 249 + 1 = 250 just reaches its end. A length of 1 is refused because it
    // cannot even cover the 2 checksum bytes.
    for (const auto &c : cases) {
        Bytes block(static_cast<std::size_t>(c.block), 0x5A);
        block[0] = 0xEF;
        block[1] = 0x01;
        block[6] = RESPONSE;
        block[7] = static_cast<unsigned char>(c.announced >> 8);
        block[8] = static_cast<unsigned char>(c.announced);
        std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
        int length = -1;
        EXPECT_EQ(DeCodeUSB(block.data(), c.block, package.data(), &length), c.expected)
            << c.announced << " in " << c.block;
        if (c.expected == 0) {
            EXPECT_EQ(length, c.announced + 1);
        }
    }
}

// With the expected type the result is the reply's own confirmation code, its fourth byte, so 0
// means success. A wrong type, a null package or a missing code gives 9.
TEST_F(Frames, VerifyingReplies) {
    const unsigned char failed[] = {RESPONSE, 0x00, 0x03, 0x02};
    const unsigned char data[] = {DATA, 0x00, 0x03, 0x00};
    const unsigned char empty[] = {RESPONSE, 0x00, 0x02};
    EXPECT_EQ(VerifyResponsePackage(RESPONSE, failed), 2);
    EXPECT_EQ(VerifyResponsePackage(RESPONSE, data), 9);
    EXPECT_EQ(VerifyResponsePackage(DATA, data), 0);
    EXPECT_EQ(VerifyResponsePackage(RESPONSE, nullptr), 9);
    EXPECT_EQ(VerifyResponsePackage(RESPONSE, empty), 9) << "no confirmation code is no success";
}

TEST(HidFrames, SwappedHeaderAndFrameLimit) {
    auto modules = std::make_shared<fpsim::InProcessModules>(1);
    // The test keeps its own pointer to the simulated modules so that it can look at the reports
    // they received. The backend has to be installed before the device is opened.
    fingerio::hid::InstallBackend(modules);
    void *h = nullptr;
    ASSERT_EQ(OpenHIDDevice(&h, 0, 128), 0);
    std::array<unsigned char, MAX_PACKAGE_SIZE> package{};
    const unsigned char getImage[] = {0x01};
    FillPackage(package.data(), CMD, 1, getImage);
    ASSERT_EQ(SendPackage(h, 0xFFFFFFFF, package.data(), 0), 0);
    const auto &sent = modules->module(0).reportsIn().back();
    ASSERT_EQ(sent.size(), 256u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 12),
              (Bytes{0x01, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x03, 0x01, 0x00, 0x05}));
    // The frame takes 12 bytes and the report 256, which leaves 244 zeros.
    EXPECT_EQ(std::count(sent.begin() + 12, sent.end(), 0), 244) << "zero-padded";
    std::array<unsigned char, MAX_PACKAGE_SIZE> reply{};
    EXPECT_EQ(GetPackage(h, reply.data(), 256, 0), 0);
    EXPECT_EQ(VerifyResponsePackage(RESPONSE, reply.data()), 2);

    // The HID device is current now: a block with the other header order is refused.
    Bytes block(256, 0);
    block[0] = 0xEF;
    block[1] = 0x01;
    block[8] = 3;
    int length = 0;
    EXPECT_EQ(DeCodeUSB(block.data(), 256, reply.data(), &length), 9);
    // Only the two header bytes change between the calls, so the header order alone decides the
    // result.
    std::swap(block[0], block[1]);
    EXPECT_EQ(DeCodeUSB(block.data(), 256, reply.data(), &length), 0);

    // 339 content bytes make a 350-byte frame, which goes out whole; 340 do not.
    const Bytes content(340, 0x0D);
    FillPackage(package.data(), CMD, 339, content.data());
    const std::size_t before = modules->module(0).reportsIn().size();
    EXPECT_EQ(SendPackage(h, 0xFFFFFFFF, package.data(), 0), 0);
    EXPECT_EQ(modules->module(0).reportsIn().back().size(), 350u);
    FillPackage(package.data(), CMD, 340, content.data());
    EXPECT_EQ(SendPackage(h, 0xFFFFFFFF, package.data(), 0), 6);
    // The count was taken before the 339-byte send, so the one extra report is that one.
    EXPECT_EQ(modules->module(0).reportsIn().size(), before + 1) << "nothing sent";
    // The device is closed while its backend is still installed. The backend is then removed
    // because it would otherwise stay in place for later tests.
    CloseHIDDevice(h);
    fingerio::hid::InstallBackend(nullptr);
}

}  // namespace
