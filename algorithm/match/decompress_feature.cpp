/*
 * Unpacks a compact record into a minutia set, refusing a wrong format byte, a count out of range
 * or a coordinate or angle above 359.
 */
#include <cstring>

#include "match/minutia_set.h"

namespace ridgematch {

int DecompressFeature(const std::uint8_t *record, tagST_MPSetA *set) {
    if (!record || !set) return kDecodeRefused;
    std::memset(set, 0, sizeof *set);
    const int count = record[compressed::kMinutiaeCount];
    if (record[0] != 3 || count < kMinMatchMinutiae || count > kMaxMinutiae) return kDecodeRefused;
    set->format = 3;
    set->count = static_cast<std::int16_t>(count);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *slot = record + compressed::kCarriedFrom + 4 * i;
        // The fourth byte carries the ninth bits, bit 0 for y and bit 1 for the angle: 44 with bit
        // 0 set is y 300.
        const int y = slot[1] + 256 * (slot[3] & 1);
        const int angle = slot[2] + 256 * ((slot[3] >> 1) & 1);
        if (y > 359 || angle > 359) return kDecodeRefused;
        set->points[i] = {static_cast<std::int16_t>(slot[0]), static_cast<std::int16_t>(y), 1,
                          static_cast<std::uint8_t>(DirectionFromStoredAngle(angle))};
    }
    set->quality = record[compressed::kExtractionQuality];
    return 0;
}

}  // namespace ridgematch
