// The capture loop's quality rule against scripted placements of prints of known
// quality.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "capture/session/quality_fixtures.h"
#include "capture/session/session_fixture.h"
#include "session/image_quality.h"

namespace sessiontest {
namespace {

// The span has a fixed extent, so the picture must hold exactly FINGERIO_IMAGE_SIZE bytes; a
// different size is undefined behaviour.
int QualityOf(const fpsim::Image &image) {
    return fingerio::session::ImageQuality(
        std::span<const std::uint8_t, FINGERIO_IMAGE_SIZE>(image.data(), image.size()));
}

// What the capture tests below rely on; a changed extraction shows here first.
TEST(QualityFixtures, KeepTheirOrder) {
    const int q70 = QualityOf(PrintOf(kQ70)), q65 = QualityOf(PrintOf(kQ65)), q62 = QualityOf(PrintOf(kQ62)),
              q62b = QualityOf(PrintOf(kQ62b)), q60 = QualityOf(PrintOf(kQ60)), q58 = QualityOf(PrintOf(kQ58)),
              q55 = QualityOf(PrintOf(kQ55)), q40 = QualityOf(PrintOf(kQ40));
    SCOPED_TRACE(::testing::Message() << "measured: " << q70 << " " << q65 << " " << q62 << " " << q62b << " " << q60
                                      << " " << q58 << " " << q55 << " " << q40);
    // The bounds below mark the bands the loop tells apart: 70 and up is returned at once, 51 to
    // 69 is acceptable, 50 and below is poor, and below 10 the sensor counts as empty.
    EXPECT_GE(q70, 70);
    EXPECT_LE(q65, 69);
    EXPECT_GT(q65, q62);
    // The "earliest of equals" case needs an exact tie here.
    EXPECT_EQ(q62, q62b);
    EXPECT_GT(q62, q60);
    EXPECT_GT(q60, q58);
    EXPECT_GT(q58, q55);
    EXPECT_GE(q55, 51);
    EXPECT_LE(q40, 50);
    EXPECT_GE(q40, 10);  // still a finger to the removal wait
    EXPECT_LT(QualityOf(fpsim::EmptySensorPicture()), 10);
}

class CaptureQualityTest : public SessionTest {
protected:
    // Places the prints one capture each; the last one stays on the sensor.
    void Script(const std::vector<QualityFixture> &placements, int lastCount = 1000) {
        // OpenOne must have run first, since backend_ is used below.
        std::vector<fpsim::ScriptStep> steps;
        for (std::size_t i = 0; i < placements.size(); ++i) {
            auto source = fpsim::PictureSource("print", PrintOf(placements[i]));
            // The number is how many captures a print lasts: three placements get 1, 1 and 1000.
            // Once the last count is used up the sensor is empty, which is how a test scripts a
            // finger being lifted.
            steps.push_back({std::move(source), i + 1 == placements.size() ? lastCount : 1});
        }
        backend_->module().sensor().RunScript(std::move(steps));
    }
};

TEST_F(CaptureQualityTest, ReturnsTheFirstGoodImageOrTheBestOfFiveAcceptable) {
    struct Case {
        const char *name;
        std::vector<QualityFixture> placements;
        QualityFixture expected;
        int rawImages;
    };
    // An acceptable image is kept while the loop looks for a good one, and the fifth acceptable
    // one ends the search. With scores near 60, 65, 55, 58 and 62 the second is returned after
    // five captures. Two poor images ahead of the five raise the count to 7, and a good third
    // image stops it at 3.
    const Case cases[] = {
        {"good at once", {kQ70}, kQ70, 1},
        {"best of five is the second", {kQ60, kQ65, kQ55, kQ58, kQ62}, kQ65, 5},
        {"fifth is the best", {kQ60, kQ55, kQ58, kQ62, kQ65}, kQ65, 5},
        {"earliest of equals", {kQ55, kQ62, kQ58, kQ62b, kQ60}, kQ62, 5},
        {"poor images do not count", {kQ40, kQ40, kQ60, kQ65, kQ55, kQ58, kQ62}, kQ65, 7},
        {"good after acceptable", {kQ60, kQ65, kQ70}, kQ70, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpenOne();
        Script(c.placements);
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 1000, image.data()), FINGERIO_CAPTURE_OK);
        // The pixels are compared because the score can't tell kQ62 from kQ62b.
        EXPECT_TRUE(image == PrintOf(c.expected));
        // The exact count shows that the loop neither stopped early nor took another image after
        // its decision.
        EXPECT_EQ(backend_->Sent(0x80), c.rawImages);
        Device_Close();
    }
}

TEST_F(CaptureQualityTest, PoorImagesLoopUntilTheFingerLeaves) {
    OpenOne();
    // Six captures of a poor print, then an empty sensor.
    Script({kQ40}, 6);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 1000, image.data()), FINGERIO_CAPTURE_FINGER_LIFTED);
    // The empty sensor is noticed without asking for a seventh raw image.
    EXPECT_EQ(backend_->Sent(0x80), 6);
}

TEST_F(CaptureQualityTest, PoorImagesLoopUntilABreakOff) {
    OpenOne();
    Script({kQ40});
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    std::thread stopper([this] {
        // Five captures outlast the budget: a placed finger is captured without one.
        while (backend_->Sent(0x80) < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GetImageOneTime_BreakOff();
    });
    // The budget limits only the wait for a finger, so the result is the break-off although the
    // 100 ms are long over.
    EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 100, image.data()), FINGERIO_CAPTURE_BROKEN_OFF);
    // The thread must be joined before it goes out of scope, or its destructor ends the program.
    stopper.join();
}

TEST_F(CaptureQualityTest, RemovalWaitEndsWhenTheSensorIsEmpty) {
    OpenOne();
    Script({kQ40}, 3);
    EXPECT_EQ(CheckFingerRemove(device_, GetCurTimeMs(), 5000), FINGERIO_CAPTURE_OK);
    // The removal wait judges by the picture itself: three still show a finger, and the fourth, of
    // the empty sensor, ends it.
    EXPECT_EQ(backend_->Sent(0x80), 4);
}

TEST_F(CaptureQualityTest, RemovalWaitEndsWithTheBudgetOrABreakOff) {
    OpenOne();
    // The print lasts 1000 captures, so the finger stays on the sensor through each removal wait
    // below.
    Script({kQ40});
    const long long start = GetCurTimeMs();
    EXPECT_EQ(CheckFingerRemove(device_, start, 150), FINGERIO_CAPTURE_TIMEOUT);
    EXPECT_GE(GetCurTimeMs() - start, 150);

    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        GetImageOneTime_BreakOff();
    });
    EXPECT_EQ(CheckFingerRemove(device_, GetCurTimeMs(), 60000), FINGERIO_CAPTURE_BROKEN_OFF);
    stopper.join();
    // The removal wait leaves the break-off set; the next capture clears it.
    EXPECT_EQ(CheckFingerRemove(device_, GetCurTimeMs(), 60000), FINGERIO_CAPTURE_BROKEN_OFF);
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    // With no finger the capture can only wait. A flag still set would give the broken-off code
    // instead of the time-out.
    backend_->module().sensor().Lift();
    EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 20, image.data()), FINGERIO_CAPTURE_TIMEOUT);
}

}  // namespace
}  // namespace sessiontest
