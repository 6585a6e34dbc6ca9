// What an update tells its caller as it goes (FirmwareProgress), kept in one place so
// that the steps only say where they are.
#pragma once

#include <cstdint>
#include <span>

#include "fingerio/firmware.h"

namespace fingerio::firmware {

class UpdateProgress {
public:
    // A null callback hears nothing.
    UpdateProgress(FirmwareProgressCallback callback, void *context);

    void Stage(int stage);
    void Plan(const FirmwareFileInfo &info);
    // The boot loader's identity as it answered it: only printable characters go on.
    void Identity(std::span<const std::uint8_t> chipSN, std::span<const std::uint8_t> bootVersion);
    void StartSegment(int number, unsigned long bytes);
    void SegmentSent(unsigned long sentSoFar);

private:
    FirmwareProgressCallback callback_;
    void *context_;
    FirmwareProgress state_{};
    unsigned long doneBefore_ = 0;  // bytes of the segments before this one
};

}  // namespace fingerio::firmware
