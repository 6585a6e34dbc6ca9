// The direction from one minutia to another, which both matching stages need for
// thousands of minutia pairs per comparison.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/minutia_set.h"
#include "math/arctangent.h"

namespace ridgematch {

// Calc_ATan_256A of every offset an image can hold, |dx| <= 255 and |dy| <= 359:
// the general routine scales the longer side to 127 with a division per
// coordinate and then folds the quadrant, and this table has done both once for
// all of them, so that a pair's direction is one load.
struct OffsetDirections {
    static constexpr int kReachX = 255, kReachY = 359;
    std::uint8_t direction[2 * kReachY + 1][2 * kReachX + 1];  // [dy + kReachY][dx + kReachX]
};

// Built from the 256-step arctangent table on first use.
const OffsetDirections &ImageOffsetDirections();

// Calc_ATan_256A(dx, dy), 0..255; offsets beyond an image go to the general routine.
inline int PairDirection(const OffsetDirections &table, int dx, int dy) {
    constexpr int kReachX = OffsetDirections::kReachX, kReachY = OffsetDirections::kReachY;
    if (static_cast<unsigned>(dx + kReachX) > 2 * kReachX || static_cast<unsigned>(dy + kReachY) > 2 * kReachY)
        return Calc_ATan_256A(dx, dy);
    return table.direction[dy + kReachY][dx + kReachX];
}

// The direction from minutia i to minutia j of every pair i < j of a print (the
// way back is half a turn on, except between two minutiae at one place). Both
// stages read it, so a comparison measures it once per print.
struct PairDirections {
    std::uint8_t forward[kMaxMinutiae][kMaxMinutiae];
};

// Measures every pair i < j into `directions`, in row order, and hands each to
// visit(i, j, dx, dy, direction) on the way, so that a pass over the pairs that
// needs their offsets anyway does not walk them a second time.
template <class Visit>
void MeasurePairDirections(const tagST_MPSetA &minutiae, PairDirections &directions, Visit visit) {
    constexpr int kReachX = OffsetDirections::kReachX, kReachY = OffsetDirections::kReachY;
    const tagST_MPointA *points = minutiae.points;
    const OffsetDirections &table = ImageOffsetDirections();
    const int count = minutiae.count;
    // Minutiae within the image (as decoded ones are) are never farther apart
    // than the table reaches, so their pairs need no test of the offset.
    bool inImage = true;
    for (int i = 0; i < count; ++i)
        inImage &= static_cast<unsigned>(points[i].x) <= kReachX && static_cast<unsigned>(points[i].y) <= kReachY;
    const std::uint8_t *offsetZero = &table.direction[kReachY][kReachX];
    constexpr int kRow = 2 * kReachX + 1;
    for (int i = 0; i < count; ++i) {
        const int x = points[i].x, y = points[i].y;
        for (int j = i + 1; j < count; ++j) {
            const int dx = points[j].x - x, dy = points[j].y - y;
            const int direction = inImage ? offsetZero[dy * kRow + dx] : PairDirection(table, dx, dy);
            directions.forward[i][j] = static_cast<std::uint8_t>(direction);
            visit(i, j, dx, dy, direction);
        }
    }
}

inline void MeasurePairDirections(const tagST_MPSetA &minutiae, PairDirections &directions) {
    MeasurePairDirections(minutiae, directions, [](int, int, int, int, int) {});
}

}  // namespace ridgematch
