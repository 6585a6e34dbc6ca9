// Encoding of the minutia list into the 488-byte compressed minutiae record.
// Slot of a minutia: x, y AND 255, the angle a AND 255, then 0xFC with bit 8 of y
// in bit 0 and bit 8 of a in bit 1. The angle is in degrees turning the other way
// round: a = (d * 360 + 128) / 256 for the direction d in 256ths, then 360 - a
// unless a is 0.
#include <cstring>

#include "extract/stages.h"
#include "record/feature_record.h"

namespace ridgematch {
namespace {

constexpr int kRefused = 258;
constexpr int kMinMinutiae = 7;
constexpr std::size_t kSlots = 2;

int AngleOf(int direction) {
    const int a = (direction * 360 + 128) / 256;
    return a == 0 ? 0 : 360 - a;
}

bool Encodable(const tagFCMinutiae &minutiae) {
    if (minutiae.format != kMinutiaListFormat) return false;
    if (minutiae.count < kMinMinutiae || minutiae.count > kMaxListedMinutiae) return false;
    for (int m = 0; m < minutiae.count; ++m) {
        const tagFCMinutia &minutia = minutiae.minutiae[m];
        if (minutia.x < 0 || minutia.x >= 256 || minutia.y < 0 || minutia.y >= 360) return false;
    }
    return true;
}

}  // namespace

// A refused list leaves a zeroed record, which CompressFeatureA refuses in turn.
int CompressFeatureB(const tagFCMinutiae *minutiae, std::uint8_t *record) {
    if (!record) return kRefused;
    std::memset(record, 0, kCompressedMinutiaeSize);
    if (!minutiae || !Encodable(*minutiae)) return kRefused;
    record[0] = static_cast<std::uint8_t>(kMinutiaListFormat);
    record[compressed::kMinutiaeCount] = static_cast<std::uint8_t>(minutiae->count);
    for (int m = 0; m < minutiae->count; ++m) {
        const tagFCMinutia &minutia = minutiae->minutiae[m];
        const int angle = AngleOf(minutia.direction);
        std::uint8_t *slot = record + kSlots + 4 * m;
        slot[0] = static_cast<std::uint8_t>(minutia.x);
        slot[1] = static_cast<std::uint8_t>(minutia.y & 0xFF);
        slot[2] = static_cast<std::uint8_t>(angle & 0xFF);
        slot[3] = static_cast<std::uint8_t>(0xFC | ((minutia.y >> 8) & 1) | (((angle >> 8) & 1) << 1));
    }
    return 0;
}

int CompressFeatureA(std::uint8_t *record, int quality) {
    if (!record || record[0] != kMinutiaListFormat) return kRefused;
    const int count = record[compressed::kMinutiaeCount];
    if (count < kMinMinutiae || count > kMaxListedMinutiae) return kRefused;
    record[compressed::kExtractionQuality] = static_cast<std::uint8_t>(quality);
    return 0;
}

}  // namespace ridgematch
