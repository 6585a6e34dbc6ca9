// The ZK_ command functions, the card-reader frame, the module queries and the ZK_FP_
// algorithm functions behind the session check.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "capture/session/session_fixture.h"

namespace sessiontest {
namespace {

// The content of the last command frame the module took, in hexadecimal.
std::string LastCommandContent(ProbeBackend &backend) {
    // Bytes 7 and 8 hold the length, high byte first, and the content starts at byte 9. A frame
    // below 11 bytes has no room for that header and the two closing bytes, so it yields an empty
    // string.
    const auto &frame = backend.module().lastCommand();
    if (frame.size() < 11) return "";
    const std::size_t length = (frame[7] << 8) | frame[8];
    std::string text;
    // The length includes the two bytes that close the frame, which are left out here. Deleting a
    // template has 5 content bytes and length 7, so the loop covers bytes 9 to 13.
    for (std::size_t i = 9; i < 9 + length - 2; ++i) {
        // Two digits and the terminating zero.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", frame[i]);
        text += hex;
    }
    return text;
}

TEST_F(SessionTest, CommandsWithFixedArgumentsSendWhatTheModuleExpects) {
    ProbeBackend &backend = OpenOne();
    void *h = device_->hHandle;
    const unsigned a = device_->dwAddr;
    int page = 0, score = 0;
    std::array<unsigned char, 32> index{};
    struct Case {
        const char *name;
        std::function<int()> call;
        const char *content;
    };
    // The strings start with the command code, and numbers go high byte first. The search reads as
    // code 04, buffer 01, first page 0000 and 0080 pages, which is 128. The deletion is code 0C,
    // page 0005 and count 0001.
    const Case cases[] = {
        {"search pages 0 to 127", [&] { return ZK_Search(h, a, 1, &page, &score); }, "040100000080"},
        {"delete one template", [&] { return ZK_DelChar(h, a, 5); }, "0C00050001"},
        {"index page 0", [&] { return ZK_ReadIndexTable(h, a, index.data()); }, "1F00"},
        {"reset", [&] { return ZK_ClearReset(h, a, 0); }, "1A00"},
        {"running mode with a prompt list",
         [&] { return ZK_SetRunningMode(h, a, 2, 11, 0, 0, makeSpeakList(SPEAK_GETFP_POS, 11, 0)); },
         "57020B000000F101F3E5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is ignored: only the frame sent matters, whatever the module makes of it.
        c.call();
        EXPECT_EQ(LastCommandContent(backend), c.content);
    }
}

TEST_F(SessionTest, CheckConnectSendsTheConfiguredPassword) {
    ProbeBackend &backend = OpenOne();
    // The module now expects this password; the next line sets the same one on the calling side.
    backend.modules().Control(0, "set password 0x12345678");
    ZK_SetModulePassword(0x12345678);
    EXPECT_EQ(ZK_CheckConnect(device_->hHandle, device_->dwAddr), 0);
    // The password is set without a handle, so it isn't tied to one device. Going back to 0 makes
    // the next check fail and also keeps the value from reaching later tests.
    ZK_SetModulePassword(0);
    EXPECT_NE(ZK_CheckConnect(device_->hHandle, device_->dwAddr), 0);
}

TEST_F(SessionTest, OperationsTheModuleLacksAnswerWithoutTraffic) {
    ProbeBackend &backend = OpenOne();
    void *h = device_->hHandle;
    const unsigned a = device_->dwAddr;
    // Opening the session has already caused traffic, so the count is taken here and compared at
    // the end.
    const auto reportsBefore = backend.module().reportsIn().size();
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE), feature(512);
    int score = 0, id = 0;
    // The missing operations answer in two ways: the pin and display calls report success, while
    // the quality, extraction and matching calls return 8.
    EXPECT_EQ(ZK_SetIOPin(h, a, 1, 1), 0);
    EXPECT_EQ(ZK_Display(h, a, "text"), 0);
    EXPECT_EQ(ZK_GetQualityScore(h, a, image.data(), &score), 8);
    EXPECT_EQ(ZK_FeatureExtract(h, a, image.data(), feature.data()), 8);
    EXPECT_EQ(ZK_FeatureMatch1vN(h, a, feature.data(), feature.data(), 1, &id, &score), 8);
    EXPECT_EQ(backend.module().reportsIn().size(), reportsBefore);
}

// A picture whose first bytes carry a card-reader frame of `data`; the check byte is
// off by `checkError`.
fpsim::Image CardPicture(const std::vector<std::uint8_t> &data, std::uint8_t checkError, bool preamble = true) {
    fpsim::Image picture(fpsim::kImageSize, 0xF8);
    const std::vector<std::uint8_t> head{0xAA, 0xAA, 0xAA, 0x96, 0x69};
    if (preamble) std::copy(head.begin(), head.end(), picture.begin());
    // The length counts the check byte, so the check byte takes the place of the last byte of
    // data. With the 5 bytes used below, data fills bytes 7 to 11 and byte 11 is then overwritten.
    const std::size_t length = data.size();
    picture[5] = static_cast<std::uint8_t>(length >> 8);
    picture[6] = static_cast<std::uint8_t>(length);
    std::copy(data.begin(), data.end(), picture.begin() + 7);
    std::uint8_t check = 0;
    // The check is the XOR of the length bytes and the data before the check byte. For 00 05 00 00
    // 90 12 that is 0x87, and a checkError of 0x40 turns it into 0xC7.
    for (std::size_t i = 5; i < length + 6; ++i) check ^= picture[i];
    picture[length + 6] = check ^ checkError;
    return picture;
}

TEST_F(SessionTest, CardMessageIsTakenOnlyWithItsCheckByte) {
    const std::vector<std::uint8_t> data{0x00, 0x00, 0x90, 0x12, 0x34};
    struct Case {
        const char *name;
        fpsim::Image picture;
        int expected;
        int expectedLength;  // -1: nothing copied
    };
    // A valid frame is copied whole: 5 preamble bytes, 2 length bytes and 5 more make 12. A wrong
    // check byte is an error, but a picture without the preamble is simply no card message: the
    // result is 0 and nothing is copied.
    const Case cases[] = {
        {"valid frame", CardPicture(data, 0), 0, static_cast<int>(data.size()) + 7},
        {"wrong check byte", CardPicture(data, 0x40), -101, -1},
        {"no preamble", CardPicture(data, 0, false), 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeBackend &backend = OpenOne();
        backend.module().sensor().Place(fpsim::PictureSource("card", c.picture));
        // The picture has to be taken into the module first, because the card message is read from
        // that image.
        ASSERT_EQ(ZK_GetImage(device_->hHandle, device_->dwAddr), 0);
        // The filler and the length of -1 show whether the call wrote anything.
        std::vector<unsigned char> message(64, 0xEE);
        int length = -1;
        EXPECT_EQ(ZK_UpCardMessage(device_->hHandle, device_->dwAddr, message.data(), &length), c.expected);
        EXPECT_EQ(length, c.expectedLength);
        if (c.expectedLength > 0)
            EXPECT_TRUE(std::equal(message.begin(), message.begin() + c.expectedLength, c.picture.begin()));
        else
            EXPECT_EQ(message[0], 0xEE);
        Device_Close();
    }
    // Zero bytes sum to 0, and the null pointer isn't read.
    EXPECT_EQ(checksum(nullptr, 0), 0);
}

TEST_F(SessionTest, ModuleQueriesFollowTheSessions) {
    // Holds a known text, so the failing call can be seen to leave it alone.
    char version[9] = "unset";
    EXPECT_EQ(FPModule_GetFirVersion(version), -1);
    EXPECT_STREQ(version, "unset");
    EXPECT_EQ(FPModule_CheckFinger(0), -1);

    ProbeBackend &backend = OpenOne();
    EXPECT_EQ(FPModule_GetFirVersion(version), 0);
    EXPECT_STREQ(version, "V1.0.3");
    // The argument is the module's index, starting at 0. The result is 0 without a finger, 1 with
    // one and -1 for an index that has no module.
    EXPECT_EQ(FPModule_CheckFinger(0), 0);
    backend.module().sensor().Place(fpsim::PictureSource("finger", fpsim::Image(fpsim::kImageSize, 0x80)));
    EXPECT_EQ(FPModule_CheckFinger(0), 1);
    EXPECT_EQ(FPModule_CheckFinger(1), -1);  // no second module
    EXPECT_EQ(FPModule_CheckFinger(2), -1);
    EXPECT_EQ(FPModule_CheckFinger(-1), -1);
}

TEST_F(SessionTest, AlgorithmFunctionsNeedAModule) {
    // No module is attached, so the functions that would open a session themselves can't get one.
    Attach(0);
    std::vector<unsigned char> record(512), image(FINGERIO_IMAGE_SIZE);
    float similarity = 0.25f;
    // Both feature and image matching fail for want of a session, but each with its own code: -7
    // here and -9 for the image.
    EXPECT_EQ(ZK_FP_FeatureMatch(record.data(), record.data(), &similarity), -7);
    EXPECT_EQ(similarity, 0.25f);
    EXPECT_EQ(ZK_FP_ImageMatch(image.data(), record.data(), &similarity), -9);
    EXPECT_EQ(ZK_FP_Begin(), -7);
    EXPECT_EQ(ZK_FP_GenFeatureFromEmpty2(11, record.data()), -7);
    unsigned char code[4] = {};
    EXPECT_EQ(ZK_FP_GetVersion(code), 1);  // no session needed
}

TEST_F(SessionTest, AlgorithmFunctionsOpenTheSessionThemselves) {
    Attach(1);
    // Attach makes the module present but opens nothing, so the session found after ZK_FP_Begin
    // was opened by that call.
    ASSERT_EQ(pDevHandle, nullptr);
    EXPECT_EQ(ZK_FP_Begin(), 1);
    EXPECT_NE(pDevHandle, nullptr);

    std::vector<unsigned char> record(512);
    EXPECT_EQ(ZK_FP_GenFeatureFromEmpty2(11, record.data()), 1);
    EXPECT_EQ(record[0], 0x43);
    // A quality asked of an algorithm that is not started reads as 0, not as a failure.
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE, 0x80);
    // Starts at 99, so the 0 checked below must have been written by the call.
    unsigned char score = 99;
    EXPECT_EQ(ZK_FP_End(), 1);
    EXPECT_EQ(ZK_FP_GetQualityScore(image.data(), &score), 1);
    EXPECT_EQ(score, 0);
    // An algorithm that was ended can be started again in the same session.
    EXPECT_EQ(ZK_FP_Begin(), 1);
}

}  // namespace
}  // namespace sessiontest
