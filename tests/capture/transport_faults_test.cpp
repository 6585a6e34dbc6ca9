// Modules that stop answering in the middle of a packet or vanish in the middle of a
// transfer, on every route, and the search for a module over every transport.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "fingerio.h"
#include "virtual_rig.h"

namespace {

using testrig::Route;
using testrig::Served;
using testrig::VirtualRig;
using Clock = std::chrono::steady_clock;

constexpr unsigned kAddr = 0xFFFFFFFF;
// No route waits longer than its transport's longest time-out for one failure.
constexpr auto kLongestWait = std::chrono::seconds(10);

struct Faulty {
    Route route;
    int imageCut;        // an image whose transfer stops after 100 bytes
    int imageGone;       // an image whose module leaves its bus after 1000 bytes
    int imageGoneEarly;  // the same, when the module's leaving overtakes the reply before the image
    int afterGone;       // a command once the module left its bus
};

class ModuleFaults : public ::testing::TestWithParam<Faulty> {
protected:
    void SetUp() override {
        rig_ = std::make_unique<VirtualRig>(GetParam().route);
        ASSERT_TRUE(rig_->ready());
        ASSERT_EQ(rig_->Open(&h_), 0);
    }
    void TearDown() override {
        rig_->Close(h_);
        rig_.reset();
    }
    // Takes the image buffer by the route's image transfer, timed.
    int Image() {
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        int length = 0;
        const auto start = Clock::now();
        const int result = PSUpImage(h_, kAddr, image.data(), &length, 0);
        EXPECT_LT(Clock::now() - start, kLongestWait);
        return result;
    }
    std::unique_ptr<VirtualRig> rig_;
    void *h_ = nullptr;
};

TEST_P(ModuleFaults, StopsAnsweringInTheMiddleOfAPacket) {
    ASSERT_EQ(rig_->Control(0, "cut 100"), "ok");
    EXPECT_EQ(Image(), GetParam().imageCut);
    ASSERT_EQ(rig_->Control(0, "fault none"), "ok");
    EXPECT_EQ(PSDetectFP(h_, kAddr), 2) << "answering again, and in step";
}

TEST_P(ModuleFaults, VanishesInTheMiddleOfATransfer) {
    ASSERT_EQ(rig_->Control(0, "unplug 1000"), "ok");
    EXPECT_THAT(Image(), testing::AnyOf(GetParam().imageGone, GetParam().imageGoneEarly));
    const auto start = Clock::now();
    EXPECT_EQ(PSDetectFP(h_, kAddr), GetParam().afterGone);
    EXPECT_LT(Clock::now() - start, kLongestWait);
}

INSTANTIATE_TEST_SUITE_P(Routes, ModuleFaults,
                         // A serial line that hangs up takes what it still held with it: the
                         // reply before the image is lost too when the hang-up overtakes it,
                         // which depends on when the host's reader runs.
                         ::testing::Values(Faulty{Route::kHid, -101, -101, -101, -101},
                                           Faulty{Route::kUsbBulk, -3, -3, -3, -1},
                                           Faulty{Route::kUdisk, -33, -33, -33, -301},
                                           Faulty{Route::kSerial, -101, -101, -2, -101}),
                         [](const auto &info) { return testrig::RouteName(info.param.route); });

TEST(AutoOpen, NothingToFind) {
    VirtualRig rig({{"hid"}});
    ASSERT_TRUE(rig.ready());
    void *h = nullptr;
    int type = 42;
    EXPECT_EQ(PSAutoOpen(&h, &type, kAddr, 0, 0), -1);
    EXPECT_EQ(type, 42);
    EXPECT_EQ(h, nullptr);
    // Every failed candidate gave its count back: the next counted open opens.
    EXPECT_EQ(PSOpenDeviceEx(&h, FINGERIO_KIND_UDISK, 0, 0, 2, 0), 1);
    EXPECT_EQ(PSCloseDeviceEx(h), 101);
}

TEST(AutoOpen, SerialModuleAt19200AnswersTheSixthAttempt) {
    VirtualRig rig({{"serial", 19200}});
    ASSERT_TRUE(rig.ready());
    ASSERT_EQ(rig.Control(0, "set password 0x01020304"), "ok");
    void *h = nullptr;
    int type = -1;
    EXPECT_EQ(PSAutoOpen(&h, &type, kAddr, 0x01020304, 1), 0);
    EXPECT_EQ(type, FINGERIO_KIND_SERIAL);
    EXPECT_EQ(PSDetectFP(h, kAddr), 2);
    EXPECT_EQ(PSCloseDeviceEx(h), 0);

    // Unverified, the first port that opens is taken, at whatever rate.
    EXPECT_EQ(PSAutoOpen(&h, &type, kAddr, 0, 0), 0);
    EXPECT_EQ(type, FINGERIO_KIND_SERIAL);
    EXPECT_EQ(PSAutoOpen(&h, &type, kAddr, 0x0BAD, 1), -1) << "a wrong password at every rate";
}

TEST(AutoOpen, MassStorageBeforeSerialAndCountedOpens) {
    VirtualRig rig({{"serial"}, {"udisk"}});
    ASSERT_TRUE(rig.ready());
    void *h = nullptr;
    int type = -1;
    EXPECT_EQ(PSAutoOpen(&h, &type, kAddr, 0, 1), 0);
    EXPECT_EQ(type, FINGERIO_KIND_UDISK);
    void *again = nullptr;
    EXPECT_EQ(PSOpenDeviceEx(&again, FINGERIO_KIND_UDISK, 0, 0, 2, 0), 0);
    EXPECT_EQ(again, nullptr) << "counted, not opened again";
    EXPECT_EQ(PSCloseDeviceEx(h), 0);
    EXPECT_EQ(PSDetectFP(h, kAddr), 2) << "one close of two leaves it open";
    EXPECT_EQ(PSCloseDeviceEx(h), 0);
    EXPECT_EQ(PSCloseDeviceEx(nullptr), 0);
}

}  // namespace
