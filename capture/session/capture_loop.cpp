// The capture loop: wait for a finger, take images until one is good enough (or keep
// the best of a few acceptable ones), and wait for the finger to be lifted.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"
#include "session/budget.h"
#include "session/device_record.h"
#include "session/image_quality.h"

namespace fingerio::session {
namespace {

using result::kFingerPresent;
using result::kNoDevice;
using result::kNullBuffer;

// Quality rules of one capture.
constexpr int kGoodQuality = 70;        // taken at once
constexpr int kAcceptableQuality = 51;  // kept as a candidate; below: discarded
constexpr int kAcceptableImages = 5;    // the fifth candidate ends the capture
constexpr int kLiftedQuality = 10;      // an image below this shows an empty sensor

// Set by GetImageOneTime_BreakOff from any thread; read at the top of every pass.
std::atomic<int> breakOffStatus{0};

bool BreakOffRequested() { return breakOffStatus.load(std::memory_order_acquire) != 0; }

using Image = std::span<std::uint8_t, FINGERIO_IMAGE_SIZE>;

enum class Wait { kFingerPresent, kTimedOut, kBrokenOff };

bool FingerPresent(const JsDevHANDLE &device) { return PSDetectFP(device.hHandle, device.dwAddr) == kFingerPresent; }

// A failed detect counts as an absent finger: the budget bounds a module that does not
// answer.
Wait WaitForFinger(const JsDevHANDLE &device, const Budget &budget) {
    for (;;) {
        if (BreakOffRequested()) return Wait::kBrokenOff;
        if (budget.Spent()) return Wait::kTimedOut;
        if (FingerPresent(device)) return Wait::kFingerPresent;
        budget.PauseBeforeNextPoll();
    }
}

int ReadRawImage(const JsDevHANDLE &device, Image into) {
    int length = 0;
    return PSGetRawImage(device.hHandle, device.dwAddr, into.data(), &length);
}

// Takes images of the placed finger into `image` until one is good, the fifth
// acceptable one is rated, or a break-off. Returns 0 then (the image in place), 20 when
// the finger left, or the failed raw read's code: a stale or half-filled buffer must
// not be judged as if it were a new image.
int CaptureGoodImage(const JsDevHANDLE &device, Image image) {
    std::vector<std::uint8_t> best(FINGERIO_IMAGE_SIZE);
    int bestQuality = 0;
    int acceptable = 0;
    for (;;) {
        if (BreakOffRequested()) return FINGERIO_CAPTURE_OK;
        if (const int read = ReadRawImage(device, image); read != 0) return read;
        if (!FingerPresent(device)) return FINGERIO_CAPTURE_FINGER_LIFTED;
        const int quality = ImageQuality(image);
        if (quality >= kGoodQuality) return FINGERIO_CAPTURE_OK;
        if (quality < kAcceptableQuality) continue;
        if (acceptable == kAcceptableImages - 1) {
            // The earliest of equal candidates stays the best: only a better one replaced it.
            if (quality < bestQuality) std::copy(best.begin(), best.end(), image.begin());
            return FINGERIO_CAPTURE_OK;
        }
        ++acceptable;
        if (quality > bestQuality) {
            std::copy(image.begin(), image.end(), best.begin());
            bestQuality = quality;
        }
    }
}

int Finish() { return BreakOffRequested() ? FINGERIO_CAPTURE_BROKEN_OFF : FINGERIO_CAPTURE_OK; }

}  // namespace
}  // namespace fingerio::session

using namespace fingerio::session;

extern "C" {

int GetImageOneTime(pJsDevHandle device, time_t startTime, int nTimeOutMs, unsigned char *pImageData) {
    if (!HasTransport(device)) return kNoDevice;
    if (!pImageData) return kNullBuffer;
    breakOffStatus.store(0, std::memory_order_release);
    const Budget budget(startTime, nTimeOutMs);
    switch (WaitForFinger(*device, budget)) {
    case Wait::kTimedOut:
        return FINGERIO_CAPTURE_TIMEOUT;
    case Wait::kBrokenOff:
        return Finish();
    case Wait::kFingerPresent:
        break;
    }
    const int captured = CaptureGoodImage(*device, Image(pImageData, FINGERIO_IMAGE_SIZE));
    return captured == FINGERIO_CAPTURE_OK ? Finish() : captured;
}

int CheckFingerRemove(pJsDevHandle device, time_t startTime, int nTimeOutMs) {
    if (!HasTransport(device)) return kNoDevice;
    std::vector<std::uint8_t> scratch(FINGERIO_IMAGE_SIZE);
    const Image image(scratch.data(), FINGERIO_IMAGE_SIZE);
    const Budget budget(startTime, nTimeOutMs);
    while (!BreakOffRequested()) {
        if (budget.Spent()) return FINGERIO_CAPTURE_TIMEOUT;
        // A failed read says nothing about the finger: it is reported, not rated.
        if (const int read = ReadRawImage(*device, image); read != 0) return read;
        if (ImageQuality(image) < kLiftedQuality) return FINGERIO_CAPTURE_OK;
        budget.PauseBeforeNextPoll();
    }
    return FINGERIO_CAPTURE_BROKEN_OFF;
}

void GetImageOneTime_BreakOff(void) { breakOffStatus.store(1, std::memory_order_release); }

}  // extern "C"
