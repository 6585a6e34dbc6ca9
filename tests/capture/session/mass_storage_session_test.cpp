// The session over USB mass storage, the fallback when no HID module is attached, and
// what becomes of a second module beside it: modules served by a real fpmodule-sim.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fingerio.h"
#include "imagefile/image_file.h"
#include "support/test_data.h"
#include "virtual_rig.h"

namespace {

using testrig::Served;
using testrig::VirtualRig;

std::string Print() { return (testsupport::FixturesDir() / "session" / "synthetic_print.pgm").string(); }

// The chip serial number that a module's information page names.
std::string ChipSn(void *transport) {
    std::array<unsigned char, FINGERIO_INFO_PAGE_SIZE> page{};
    if (PSReadInfPage(transport, 0xFFFFFFFF, page.data()) != 0) return "no answer";
    return std::string(reinterpret_cast<const char *>(page.data() + 84), 18);
}

bool Describes(const JsDevHANDLE *session, const std::string &chipSn) {
    return session && session->sMsg_EN &&
           std::string(session->sMsg_EN).find("ChipSN: " + chipSn + "\r\n") != std::string::npos;
}

class MassStorageSession : public ::testing::Test {
protected:
    void TearDown() override { Device_Close(); }
};

TEST_F(MassStorageSession, OpensWhenNoHidModuleIsAttachedAndCaptures) {
    VirtualRig rig({{"udisk"}});
    ASSERT_TRUE(rig.ready());
    testing::internal::CaptureStdout();
    const int opened = Device_Init();
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(said, "open Udisk device success\r\n");
    ASSERT_NE(pDevHandle, nullptr);
    EXPECT_EQ(GetDevType(pDevHandle->hHandle), FINGERIO_KIND_UDISK);
    EXPECT_TRUE(Describes(pDevHandle, "VQK500-0000000001A")) << pDevHandle->sMsg_EN;
    EXPECT_EQ(pDevHandle->iMbMax, 10);
    EXPECT_EQ(pDevHandle1, nullptr) << "one module is one session, not two";

    // The capture loop over mass storage: the placed print, raw.
    ASSERT_EQ(rig.Control(0, "place " + Print()), "ok");
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    ASSERT_EQ(GetImageOneTime(pDevHandle, GetCurTimeMs(), 2000, image.data()), FINGERIO_CAPTURE_OK);
    std::string error;
    const auto print = imagefile::ReadSensorImage(Print(), error);
    ASSERT_TRUE(print) << error;
    EXPECT_TRUE(std::vector<std::uint8_t>(image.begin(), image.end()) == print->pixels);

    testing::internal::CaptureStdout();
    EXPECT_EQ(Device_Close(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "close device type = 2 \r\n");
    EXPECT_EQ(pDevHandle, nullptr);
    // The module opens again.
    ASSERT_EQ(Device_Init(), 0);
    EXPECT_TRUE(Describes(pDevHandle, "VQK500-0000000001A"));
}

// The two USB transports share one connection that reaches the first module found,
// whatever module number is asked for. A second mass-storage session would reach the
// first module again and replace the connection under the first session, so the
// session keeps one, and that one keeps answering.
TEST_F(MassStorageSession, TwoMassStorageModulesGiveOneSession) {
    VirtualRig rig({{"udisk"}, {"udisk"}});
    ASSERT_TRUE(rig.ready());
    ASSERT_EQ(Device_Init(), 0);
    ASSERT_NE(pDevHandle, nullptr);
    EXPECT_EQ(pDevHandle1, nullptr);
    const std::string first = ChipSn(pDevHandle->hHandle);
    EXPECT_TRUE(Describes(pDevHandle, first)) << first;
    EXPECT_EQ(FPModule_CheckFinger(0), 0);
    ASSERT_EQ(rig.Control(first.back() == 'A' ? 0 : 1, "place " + Print()), "ok");
    EXPECT_EQ(FPModule_CheckFinger(0), 1);
}

// HID comes first: with a HID module and a mass-storage module attached, the HID
// module is the session, and the mass-storage module stays free for whoever opens it
// beside the session.
TEST_F(MassStorageSession, AHidModuleBesideItIsTheSessionAndTheOtherStaysFree) {
    VirtualRig rig({{"udisk"}, {"hid"}});
    ASSERT_TRUE(rig.ready());
    ASSERT_EQ(Device_Init(), 0);
    ASSERT_NE(pDevHandle, nullptr);
    EXPECT_EQ(GetDevType(pDevHandle->hHandle), FINGERIO_KIND_HID);
    EXPECT_TRUE(Describes(pDevHandle, "VQK500-0000000001B"));
    EXPECT_EQ(pDevHandle1, nullptr);

    void *beside = nullptr;
    ASSERT_EQ(OpenDeviceEx(&beside, FINGERIO_KIND_UDISK, 0, 0, 2, 0), 0);
    EXPECT_EQ(ChipSn(beside), "VQK500-0000000001A");
    EXPECT_EQ(ChipSn(pDevHandle->hHandle), "VQK500-0000000001B");
    EXPECT_EQ(CloseDeviceEx(beside), 0);
}

}  // namespace
