// The capture loop against a virtual module: waiting, time budgets, break-off, and
// modules that misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "capture/session/session_fixture.h"

namespace sessiontest {
namespace {

// Shortest pause assumed between two finger tests; it sets the upper limit on how many may fit
// into a budget.
constexpr int kPollPauseMs = 5;

// An evenly grey picture, enough for the module to report a finger where the print itself doesn't
// matter.
std::shared_ptr<fpsim::FingerSource> FlatFinger() {
    return fpsim::PictureSource("flat", fpsim::Image(fpsim::kImageSize, 0x80));
}

TEST_F(SessionTest, NoFingerWithinTheBudgetTimesOutWithTheBufferUntouched) {
    ProbeBackend &backend = OpenOne();
    // Filled with a known value, so that a single byte written by the capture would show.
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE, 0x5A);
    const int budgetMs = 200;
    const long long start = GetCurTimeMs();
    EXPECT_EQ(GetImageOneTime(device_, start, budgetMs, image.data()), FINGERIO_CAPTURE_TIMEOUT);
    EXPECT_GE(GetCurTimeMs() - start, budgetMs);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](unsigned char p) { return p == 0x5A; }));
    // 0x80 is the raw-image command. Without a finger the loop must never get as far as sending
    // it.
    EXPECT_EQ(backend.Sent(0x80), 0);
    // The wait pauses between finger tests instead of spinning.
    EXPECT_GE(backend.Sent(0x34), 1);
    // 200 ms at 5 ms a pause allows 40 finger tests, plus the one made before the first pause: 41.
    EXPECT_LE(backend.Sent(0x34), budgetMs / kPollPauseMs + 1);
}

TEST_F(SessionTest, BreakOffFromAnotherThreadEndsTheWait) {
    OpenOne();
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    std::thread stopper([] {
        // The delay lets the capture start first, because a break-off that comes before the start
        // is dropped.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        GetImageOneTime_BreakOff();
    });
    // The budget of a minute is far longer than the 50 ms delay, so only the break-off can end
    // this wait in time.
    const int result = GetImageOneTime(device_, GetCurTimeMs(), 60000, image.data());
    stopper.join();
    EXPECT_EQ(result, FINGERIO_CAPTURE_BROKEN_OFF);
}

TEST_F(SessionTest, BreakOffBeforeTheCaptureIsForgotten) {
    OpenOne();
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    GetImageOneTime_BreakOff();
    // The capture clears the flag as it starts, so the wait runs its full 30 ms and ends as a
    // time-out.
    EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 30, image.data()), FINGERIO_CAPTURE_TIMEOUT);
}

TEST_F(SessionTest, FingerRemovalWithASpentBudgetTimesOutAtOnce) {
    ProbeBackend &backend = OpenOne();
    backend.module().sensor().Place(FlatFinger());
    // The budget counts from the start time passed in, not from the call. Here 1000 ms of 500 are
    // already gone, so the wait ends before it takes one image, even with a finger in place.
    EXPECT_EQ(CheckFingerRemove(device_, GetCurTimeMs() - 1000, 500), FINGERIO_CAPTURE_TIMEOUT);
    EXPECT_EQ(backend.Sent(0x80), 0);
}

TEST_F(SessionTest, CaptureWithoutADevice) {
    std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
    // A zeroed structure has no open handle and is answered with 101, just like a null pointer.
    JsDevHANDLE empty{};
    EXPECT_EQ(GetImageOneTime(nullptr, GetCurTimeMs(), 100, image.data()), 101);
    EXPECT_EQ(GetImageOneTime(&empty, GetCurTimeMs(), 100, image.data()), 101);
    EXPECT_EQ(CheckFingerRemove(&empty, GetCurTimeMs(), 100), 101);
    OpenOne();
    // With an open device the call gets past the device check, and the missing buffer has its own
    // code, -1.
    EXPECT_EQ(GetImageOneTime(device_, GetCurTimeMs(), 100, nullptr), -1);
}

// A module that stops answering, answers garbage or sends a short image: a clear code
// and no wait beyond the budget.
TEST_F(SessionTest, MisbehavingModuleGivesAClearCode) {
    enum class Call { kCapture, kRemoval };
    // A fault from the start hits the finger test as well. One set at the raw-image command lets
    // the finger test succeed first, so the failure falls inside the capture.
    struct Case {
        const char *name;
        bool fingerPlaced;
        const char *faultAtRawImage;  // fault set when the raw-image command arrives
        const char *faultFromStart;
        int shortRawReport;
        Call call;
        int expected;
    };
    // The same fault gives different codes by phase. While waiting, a silent or garbled answer
    // counts as no finger and the budget runs out. Once a capture has begun, silence or a short
    // image is -101, and garbage reads as a lifted finger.
    const Case cases[] = {
        {"silent while waiting", false, nullptr, "fault silent", 0, Call::kCapture, FINGERIO_CAPTURE_TIMEOUT},
        {"garbage while waiting", false, nullptr, "fault garbage", 0, Call::kCapture, FINGERIO_CAPTURE_TIMEOUT},
        {"silent during capture", true, "fault silent", nullptr, 0, Call::kCapture, -101},
        {"garbage during capture", true, "fault garbage", nullptr, 0, Call::kCapture, FINGERIO_CAPTURE_FINGER_LIFTED},
        {"short image during capture", true, nullptr, nullptr, 7, Call::kCapture, -101},
        {"silent while waiting for removal", true, nullptr, "fault silent", 0, Call::kRemoval, -101},
        {"short image while waiting for removal", true, nullptr, nullptr, 30, Call::kRemoval, -101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProbeBackend &backend = OpenOne();
        if (c.fingerPlaced) backend.module().sensor().Place(FlatFinger());
        // Set only after OpenOne, because opening the session needs a module that still answers.
        if (c.faultFromStart) backend.modules().Control(0, c.faultFromStart);
        // The hook runs as the command arrives, so the answer to that same raw-image command is
        // already faulty.
        if (c.faultAtRawImage)
            backend.onCommand = [&backend, fault = c.faultAtRawImage](int code) {
                if (code == 0x80) backend.modules().Control(0, fault);
            };
        backend.shortRawReport = c.shortRawReport;
        std::vector<unsigned char> image(FINGERIO_IMAGE_SIZE);
        const int result = c.call == Call::kCapture ? GetImageOneTime(device_, GetCurTimeMs(), 100, image.data())
                                                    : CheckFingerRemove(device_, GetCurTimeMs(), 100);
        EXPECT_EQ(result, c.expected);
        // Closed in each pass, so that the next case opens its own session without this fault.
        Device_Close();
    }
}

}  // namespace
}  // namespace sessiontest
