// The minutiae of one compressed minutiae record as both matching stages read
// them: position, kind and direction in 256ths of a turn.
#pragma once

#include <cstdint>

#include "record/feature_record.h"

namespace ridgematch {

inline constexpr int kMinMatchMinutiae = 7;

struct tagST_MPointA {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t kind;
    std::uint8_t direction;
};

struct tagST_MPSetA {
    std::int16_t format;
    std::int16_t count;
    tagST_MPointA points[kMaxMinutiae];
    std::uint8_t quality;
};

inline constexpr int kDecodeRefused = 258;

// Direction (256ths, counter to the record's sense) of an angle stored in
// degrees 0..359.
constexpr int DirectionFromStoredAngle(int degrees) {
    const int a = degrees == 0 ? 0 : 360 - degrees;
    const int direction = (a * 256 + 180) / 360;
    return direction < 255 ? direction : 255;
}

// Fills `set` from a 488-byte compressed minutiae record. Returns 0, or 258 when
// a pointer is missing, the format is not 3, the count is outside 7..100 or a
// minutia has a row or angle above 359.
int DecompressFeature(const std::uint8_t *record, tagST_MPSetA *set);

}  // namespace ridgematch
