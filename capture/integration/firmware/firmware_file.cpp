/*
 * Loads a firmware image and checks its layout before it is used. Inspect tests size and magic,
 * then walks the segments and records where each one lies. ProgramOf and EntryOf cut byte ranges
 * out of the image without checks of their own, so they need the same image that Inspect accepted.
 */
#include "integration/firmware/firmware_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "transport/byte_order.h"

namespace fingerio::firmware {
namespace {

constexpr std::size_t kEntryAt = 4;
constexpr std::size_t kEntrySize = 4;
constexpr std::size_t kHead = FINGERIO_FIRMWARE_HEAD_SIZE;
constexpr std::size_t kSegmentHead = FINGERIO_FIRMWARE_SEGMENT_HEAD_SIZE;
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kLoadAddressAt = 4;
constexpr std::size_t kMaxFile = FINGERIO_FIRMWARE_MAX_FILE_SIZE;

// Indexed directly by the problem code, so the order of the texts must follow the values of the
// codes.
constexpr const char *kProblemTexts[] = {
    "the file can be written",
    "the file is empty",
    "the file is larger than 4 MiB, more than any module's program",
    "the file does not start with the firmware magic 78 56 34 12",
    "the file is cut short: its head, a segment head or a segment's program runs past its end",
};

// All other fields stay zero, so a refused file offers no segments even if some were read before
// the fault. Segments count from 1 here; 0 means that the problem is not tied to one.
FirmwareFileInfo Refused(int problem, int segment = 0) {
    FirmwareFileInfo info{};
    info.problem = problem;
    info.problemSegment = segment;
    return info;
}

}  // namespace

FirmwareFileInfo Inspect(std::span<const std::uint8_t> image) {
    if (image.empty()) return Refused(FINGERIO_FIRMWARE_FILE_EMPTY);
    if (image.size() > kMaxFile) return Refused(FINGERIO_FIRMWARE_FILE_TOO_LARGE);
    // Tested before the head's length, so a short file without the magic is reported as not being
    // firmware, not as cut short.
    if (image.size() < kEntryAt || byteorder::Le32(image.data()) != FINGERIO_FIRMWARE_MAGIC)
        return Refused(FINGERIO_FIRMWARE_FILE_NO_MAGIC);
    if (image.size() < kHead) return Refused(FINGERIO_FIRMWARE_FILE_CUT_SHORT);
    FirmwareFileInfo info{};
    info.entryAddress = byteorder::Le32(image.data() + kEntryAt);
    std::size_t at = kHead;
    // The list ends at the end of the file, at a length of 0 (zeros too short for a
    // length count as one), or after the 16th segment.
    while (at < image.size()) {
        const auto rest = image.subspan(at);
        if (rest.size() < kLengthSize) {
            if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; }))
                return Refused(FINGERIO_FIRMWARE_FILE_CUT_SHORT, info.segmentCount + 1);
            break;
        }
        const std::uint32_t length = byteorder::Le32(rest.data());
        if (length == 0) break;
        // Comes after the test for length 0, so a full list closed by a zero length does not
        // report more segments.
        if (info.segmentCount == FINGERIO_FIRMWARE_MAX_SEGMENTS) {
            info.moreSegments = 1;
            break;
        }
        // The first test keeps the subtraction from going below zero. Subtracting from the room
        // left, instead of adding to the length, means that a huge length cannot wrap around and
        // pass.
        if (rest.size() < kSegmentHead || length > rest.size() - kSegmentHead)
            return Refused(FINGERIO_FIRMWARE_FILE_CUT_SHORT, info.segmentCount + 1);
        // The offset kept is that of the segment's head; ProgramOf skips the head itself.
        info.segments[info.segmentCount++] = {byteorder::Le32(rest.data() + kLoadAddressAt), length,
                                              static_cast<unsigned>(at)};
        info.programBytes += length;
        at += kSegmentHead + length;
    }
    // The check in the loop keeps the position within the image, so this cannot wrap. A closing
    // zero length counts as unused: a file ending in just those 4 zeros gives 4.
    info.unusedBytes = image.size() - at;
    return info;
}

std::span<const std::uint8_t> ProgramOf(std::span<const std::uint8_t> image, const FirmwareSegmentInfo &segment) {
    return image.subspan(segment.fileOffset + kSegmentHead, segment.length);
}

std::span<const std::uint8_t> EntryOf(std::span<const std::uint8_t> image) {
    return image.subspan(kEntryAt, kEntrySize);
}

// An empty file is not a failure here: it gives an empty vector, which Inspect refuses. The
// unique_ptr closes the file on each way out.
std::optional<std::vector<std::uint8_t>> LoadFile(const char *path) {
    if (!path) return std::nullopt;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return std::nullopt;
    // One byte more than the largest file shows a larger one (Inspect refuses it)
    // without reading all of it.
    std::vector<std::uint8_t> bytes(kMaxFile + 1);
    const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A count below the buffer size is normal, so only the stream's error flag tells a failed read
    // from the end of the file.
    if (std::ferror(file.get())) return std::nullopt;
    bytes.resize(count);
    return bytes;
}

}  // namespace fingerio::firmware

using namespace fingerio::firmware;

extern "C" {

// A null image is treated as an empty file. info may be null; otherwise it is filled on failure as
// well, so the caller can read the problem.
int CheckFirmwareImage(const unsigned char *image, unsigned long size, FirmwareFileInfo *info) {
    const FirmwareFileInfo found = image ? Inspect({image, size}) : Refused(FINGERIO_FIRMWARE_FILE_EMPTY);
    if (info) *info = found;
    return found.problem == FINGERIO_FIRMWARE_FILE_OK ? 0 : -1;
}

const char *FirmwareFileProblemText(int problem) {
    constexpr int kKnown = static_cast<int>(std::size(kProblemTexts));
    return problem >= 0 && problem < kKnown ? kProblemTexts[problem] : "unknown problem";
}

}  // extern "C"
