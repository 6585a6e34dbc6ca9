/*
 * Keeps one progress record and passes it to the caller's callback at each report. Plan and
 * StartSegment only store numbers, which go out with the next Stage call; Identity and SegmentSent
 * make that call themselves. StartSegment must come before a segment's SegmentSent calls, because
 * it fixes the base of the running total.
 */
#include "integration/firmware/update_progress.h"

#include <algorithm>

namespace fingerio::firmware {
namespace {

// Device text for a caller that may print it: up to the first zero, anything but
// printable ASCII shown as '?'.
template <std::size_t N>
void CopyPrintable(std::span<const std::uint8_t> from, char (&to)[N]) {
    // One place stays free for the final zero: a 17-byte target takes at most 16 characters.
    const auto end =
        std::find(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(std::min(from.size(), N - 1)), 0);
    char *out = std::transform(from.begin(), end, to,
                               [](std::uint8_t c) { return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'; });
    *out = '\0';
}

}  // namespace

UpdateProgress::UpdateProgress(FirmwareProgressCallback callback, void *context)
    : callback_(callback), context_(context) {}

void UpdateProgress::Stage(int stage) {
    state_.stage = stage;
    if (callback_) callback_(&state_, context_);
}

void UpdateProgress::Plan(const FirmwareFileInfo &info) {
    state_.segments = info.segmentCount;
    state_.total = info.programBytes;
}

void UpdateProgress::Identity(std::span<const std::uint8_t> chipSN, std::span<const std::uint8_t> bootVersion) {
    CopyPrintable(chipSN, state_.chipSN);
    CopyPrintable(bootVersion, state_.bootVersion);
    Stage(FINGERIO_FIRMWARE_STAGE_IDENTITY);
}

void UpdateProgress::StartSegment(int number, unsigned long bytes) {
    doneBefore_ = state_.done;
    state_.segment = number;
    state_.segmentBytes = bytes;
    state_.segmentDone = 0;
}

void UpdateProgress::SegmentSent(unsigned long sentSoFar) {
    state_.segmentDone = sentSoFar;
    // sentSoFar counts from the segment's start, so it is added to the base and not to the last
    // total: after 1000 earlier bytes, calls with 256 and 512 give 1256 and 1512.
    state_.done = doneBefore_ + sentSoFar;
    Stage(FINGERIO_FIRMWARE_STAGE_WRITE);
}

}  // namespace fingerio::firmware
