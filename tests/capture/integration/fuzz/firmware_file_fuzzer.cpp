// libFuzzer: the input as a firmware file, checked as an update checks it before it
// sends anything. What the check reports must lie inside the file it was given.
#include <cstdint>
#include <cstdlib>

#include "fingerio/firmware.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FirmwareFileInfo info{};
    if (CheckFirmwareImage(data, size, &info) != 0) return 0;
    unsigned long program = 0;
    if (info.segmentCount < 0 || info.segmentCount > FINGERIO_FIRMWARE_MAX_SEGMENTS) std::abort();
    for (int i = 0; i < info.segmentCount; ++i) {
        const FirmwareSegmentInfo &segment = info.segments[i];
        if (segment.length == 0 ||
            segment.fileOffset + FINGERIO_FIRMWARE_SEGMENT_HEAD_SIZE + 0ul + segment.length > size)
            std::abort();
        program += segment.length;
    }
    if (program != info.programBytes || info.unusedBytes > size) std::abort();
    return 0;
}
