// The direction from one minutia to another, which both matching stages need for
// thousands of minutia pairs per comparison.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/arctangent.h"
#include "match/minutia_set.h"

namespace ridgematch {

// The first-quadrant step of Calc_ATan_256A for every offset an image can hold,
// |dx| < 256 and |dy| < 360: the general routine scales the longer side to 127
// with a division per coordinate before its table lookup, and this table has done
// that once for all of them.
struct OffsetSteps {
    static constexpr int kWidth = 256, kHeight = 360;
    std::uint8_t step[kHeight][kWidth];  // [|dy|][|dx|]
};

// Built from the 256-step arctangent table on first use.
const OffsetSteps &ImageOffsetSteps();

// Calc_ATan_256A(dx, dy), 0..255; offsets beyond an image go to the general routine.
inline int PairDirection(const OffsetSteps &steps, int dx, int dy) {
    const int a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    if (a >= OffsetSteps::kWidth || b >= OffsetSteps::kHeight) return Calc_ATan_256A(dx, dy);
    const int t = steps.step[b][a];
    // Where the offset points depends on the data, not on any pattern a branch
    // predictor could learn: the selections below are arithmetic on 0 and 1.
    // Quadrants: (+, >=0) t, (+, -) 256 - t, (<=0, <=0) 128 + t, (<=0, +) 128 - t.
    const int right = dx > 0, below = dy > 0, above = dy < 0;
    const int turn = (right & above) | ((1 - right) & below);
    const int base = 128 * (1 - right) + 256 * (right & above);
    return (base + (t ^ -turn) + turn) & 255;  // (t ^ -1) + 1 is -t; a full turn is 0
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
    const tagST_MPointA *points = minutiae.points;
    const OffsetSteps &steps = ImageOffsetSteps();
    const int count = minutiae.count;
    for (int i = 0; i < count; ++i) {
        const int x = points[i].x, y = points[i].y;
        for (int j = i + 1; j < count; ++j) {
            const int dx = points[j].x - x, dy = points[j].y - y;
            const int direction = PairDirection(steps, dx, dy);
            directions.forward[i][j] = static_cast<std::uint8_t>(direction);
            visit(i, j, dx, dy, direction);
        }
    }
}

inline void MeasurePairDirections(const tagST_MPSetA &minutiae, PairDirections &directions) {
    MeasurePairDirections(minutiae, directions, [](int, int, int, int, int) {});
}

}  // namespace ridgematch
