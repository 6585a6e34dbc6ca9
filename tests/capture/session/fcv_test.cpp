// The FCV interface: its session, and registration and search with the code of each
// step that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/session/quality_fixtures.h"
#include "capture/session/session_fixture.h"

namespace sessiontest {
namespace {

// Codes of the commands the tests count or fail: image upload, feature download and template
// generation.
constexpr int kUpImage = 0x0A, kDownChar = 0x09, kGenChar = 0x02;

class FcvTest : public SessionTest {
protected:
    // The module must be attached before the session is opened. EXPECT is used because ASSERT
    // can't appear in a function that returns a value.
    ProbeBackend &OpenFcv() {
        ProbeBackend &backend = Attach(1);
        EXPECT_EQ(FCV_OpenDeviceEx(), 0);
        return backend;
    }
    // The session is closed before the base class cleans up. A test that closed it already gets -1
    // here, which is ignored.
    void TearDown() override {
        FCV_CloseDevice();
        SessionTest::TearDown();
    }
    // The module leaves its bus as command `code` comes for the n-th time: that command
    // and everything after it fail.
    static void UnplugAt(ProbeBackend &backend, int code, int nth) {
        // The count is shared because std::function may copy the lambda, and the copies must go on
        // counting together.
        auto seen = std::make_shared<int>(0);
        backend.onCommand = [&backend, code, nth, seen](int sent) {
            // Only the given command is counted, and it unplugs once: with nth 2 the first upload
            // passes and the second fails.
            if (sent == code && ++*seen == nth) backend.modules().Control(0, "unplug");
        };
    }
    static std::vector<unsigned char> RecordOf(const fpsim::Image &picture) {
        std::vector<unsigned char> record(512);
        EXPECT_EQ(FCV_ExtractFeature(picture.data(), record.data()), 0);
        return record;
    }
};

TEST_F(FcvTest, SessionOpensClosesAndDescribesItself) {
    EXPECT_STREQ(FCV_GetSDKVersion(), "FingerModuleSDK Version 2.0 ");
    Attach(0);
    // Without a module the open fails with 1, and the calls after it find no session to describe
    // or close.
    EXPECT_EQ(FCV_OpenDeviceEx(), 1);
    EXPECT_EQ(FCV_getDeviceDetailsInfo(), nullptr);
    EXPECT_EQ(FCV_CloseDevice(), -1);

    OpenFcv();
    ASSERT_NE(FCV_getDeviceDetailsInfo(), nullptr);
    EXPECT_NE(std::string(FCV_getDeviceDetailsInfo()).find("软件版本: V1.0.3"), std::string::npos);
    EXPECT_EQ(FCV_CloseDevice(), 0);
    // Closing also clears the global handle that the other interfaces use, so the second close
    // finds nothing and returns -1.
    EXPECT_EQ(pDevHandle, nullptr);
    EXPECT_EQ(FCV_CloseDevice(), -1);

    // A session that another interface closed is not the FCV interface's any more.
    OpenFcv();
    // The session is shared, so closing it here takes it away from the FCV functions too. They
    // must notice that instead of using a closed handle.
    ASSERT_EQ(LIVESCAN_Close(), LIVESCAN_OK);
    EXPECT_EQ(FCV_getDeviceDetailsInfo(), nullptr);
    EXPECT_EQ(FCV_CollectionFpToBuffer(), 101) << "no device: nothing sent";
    EXPECT_EQ(FCV_CloseDevice(), -1);
}

TEST_F(FcvTest, QualityFeaturesAndComparisonComeFromTheLibrary) {
    OpenFcv();
    EXPECT_EQ(FCV_GetQualityScore(PrintOf(kQ70).data()), 70);
    EXPECT_EQ(FCV_GetQualityScore(PrintOf(kQ58).data()), 58);

    const auto probe = RecordOf(PrintOf(kQ70));
    EXPECT_EQ(probe[0], 0x43);
    // The mirrored print has the same pattern turned round and must not match, so it serves as the
    // wrong entry in front of the right one.
    std::vector<unsigned char> library = RecordOf(Mirrored(PrintWithNoise(0)));
    const auto same = RecordOf(PrintWithNoise(0));
    // Records lie back to back at 512 bytes each, so the matching one starts at byte 512 and has
    // index 1.
    library.insert(library.end(), same.begin(), same.end());
    int id = -1, score = -1;
    EXPECT_EQ(FCV_FingerMatch1vN(probe.data(), library.data(), 2, &id, &score), 0);
    EXPECT_EQ(id, 1);
    EXPECT_GT(score, 60);
    // With a count of 1 the search stops before the matching record and returns 9 for no match. A
    // count of 0 is refused with -1.
    EXPECT_EQ(FCV_FingerMatch1vN(probe.data(), library.data(), 1, &id, &score), 9) << "only the mirrored print";
    EXPECT_EQ(FCV_FingerMatch1vN(probe.data(), library.data(), 0, &id, &score), -1);
    EXPECT_EQ(FCV_ExtractFeature(nullptr, library.data()), -1);
}

TEST_F(FcvTest, CaptureIntoTheModule) {
    ProbeBackend &backend = OpenFcv();
    // The missing finger is reported as 2, unlike registration and search, which return -1 for it.
    EXPECT_EQ(FCV_CollectionFpToBuffer(), 2) << "no finger";
    const fpsim::Image picture = PrintOf(kQ65);
    backend.module().sensor().Place(fpsim::PictureSource("finger", picture));
    EXPECT_EQ(FCV_CollectionFpToBuffer(), 0);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    int length = 0;
    // Reads back the picture that the capture above left in the module, so the two calls must come
    // in this order.
    EXPECT_EQ(FCV_CollectionFpImage(image.data(), &length), 0);
    EXPECT_EQ(length, FINGERIO_IMAGE_SIZE);
    EXPECT_EQ(image, picture);
    EXPECT_EQ(FCV_FingerAndIdCardMatch(nullptr), -1);
}

TEST_F(FcvTest, RegistrationStoresTheFeatureAtThePage) {
    ProbeBackend &backend = OpenFcv();
    const fpsim::Image picture = PrintOf(kQ70);
    backend.module().sensor().Place(fpsim::PictureSource("finger", picture));
    ASSERT_EQ(FCV_moduleRegist(42), 0);
    EXPECT_EQ(backend.Sent(kUpImage), 1) << "a good image needs no second upload";

    std::vector<unsigned char> stored(512);
    // Goes in as the room available in the buffer.
    int length = static_cast<int>(stored.size());
    // The page is loaded into buffer 2 first, because the upload below reads from a buffer and not
    // from the library.
    ASSERT_EQ(ZK_LoadChar(pDevHandle->hHandle, 0xFFFFFFFF, 2, 42), 0);
    ASSERT_EQ(ZK_UpChar(pDevHandle->hHandle, 0xFFFFFFFF, 2, 0, 0, stored.data(), &length), 0);
    // The stored record equals the one extracted by the library, so registration has to store that
    // feature unchanged.
    EXPECT_EQ(stored, RecordOf(picture));
}

TEST_F(FcvTest, SearchFindsWhatTheModuleStored) {
    ProbeBackend &backend = OpenFcv();
    backend.module().sensor().Place(fpsim::PictureSource("finger", PrintOf(kQ70)));
    void *h = pDevHandle->hHandle;
    // The order is fixed: the image is taken, turned into a template in buffer 1, and that buffer
    // is stored at page 7.
    ASSERT_EQ(ZK_GetImage(h, 0xFFFFFFFF), 0);
    ASSERT_EQ(ZK_GenChar(h, 0xFFFFFFFF, 1, 11), 0);
    ASSERT_EQ(ZK_StoreChar(h, 0xFFFFFFFF, 1, 7), 0);
    int page = -1, score = -1;
    EXPECT_EQ(FCV_search(&page, &score), 0);
    EXPECT_EQ(page, 7);
    EXPECT_GT(score, 0);
}

TEST_F(FcvTest, EachFailingStepHasItsCode) {
    // The number of uploads shows how far a call got, which the code alone doesn't: -2 stands for
    // more than one failing step.
    struct Case {
        const char *name;
        bool search;                 // FCV_search, else FCV_moduleRegist
        // Points at the pictures declared below, which outlive the cases.
        const fpsim::Image *finger;  // null: none placed
        std::function<void(ProbeBackend &)> disturb;
        int expected;
        int uploads;  // image uploads made
    };
    // A picture of quality 58 is too low for registration and search. They upload a second image
    // before giving up with -4, hence two uploads in those cases.
    const fpsim::Image good = PrintOf(kQ70), poor = PrintOf(kQ58);
    const auto none = [](ProbeBackend &) {};
    // The codes follow the steps: -1 for no finger, -2 for a failed transfer or template, -4 for
    // low quality, and -3 when the last step, storing or searching, has no success.
    const Case cases[] = {
        {"register: no finger", false, nullptr, none, -1, 0},
        {"search: no finger", true, nullptr, none, -1, 0},
        {"register: upload fails", false, &good, [](ProbeBackend &b) { UnplugAt(b, kUpImage, 1); }, -2, 1},
        {"search: second upload fails", true, &poor, [](ProbeBackend &b) { UnplugAt(b, kUpImage, 2); }, -2, 2},
        {"register: quality stays low", false, &poor, none, -4, 2},
        {"search: quality stays low", true, &poor, none, -4, 2},
        {"register: download fails", false, &good, [](ProbeBackend &b) { UnplugAt(b, kDownChar, 1); }, -2, 1},
        {"register: page out of the library", false, &good, none, -3, 1},
        {"search: template fails", true, &good, [](ProbeBackend &b) { UnplugAt(b, kGenChar, 1); }, -2, 1},
        {"search: nothing found", true, &good, none, -3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeBackend &backend = OpenFcv();
        if (c.finger) backend.module().sensor().Place(fpsim::PictureSource("finger", *c.finger));
        // Set after the session is open, so commands sent while opening aren't counted towards the
        // n-th.
        c.disturb(backend);
        int page = -1, score = -1;
        // Page 5000 is outside the library, but the other registration cases fail before the page
        // matters. Only the one with a good finger and no disturbance reaches the storing step and
        // returns -3.
        EXPECT_EQ(c.search ? FCV_search(&page, &score) : FCV_moduleRegist(5000), c.expected);
        EXPECT_EQ(backend.Sent(kUpImage), c.uploads);
        // A search that fails leaves the caller's page as it was.
        EXPECT_EQ(page, -1);
        // Removed before closing, so that no command sent while closing can trigger the
        // unplugging.
        backend.onCommand = nullptr;
        FCV_CloseDevice();
    }
}

}  // namespace
}  // namespace sessiontest
