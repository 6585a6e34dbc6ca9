// The direction from one minutia to another, which both matching stages need for
// thousands of minutia pairs per comparison.
#pragma once

#include "math/arctangent.h"

namespace ridgematch {

// Calc_ATan_256A(dx, dy), 0..255, through the same first-quadrant table. The
// general routine scales both coordinates by the longer one with a 64-bit
// division each; the longer one always scales to exactly 127, so one 32-bit
// division does. Offsets beyond 2^16 (never between two points of an image) go
// to the general routine.
inline int PairDirection(const ArctangentTable &table, int dx, int dy) {
    constexpr int kScaled = 127;
    const int a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    if (a >= 1 << 16 || b >= 1 << 16) return Calc_ATan_256A(dx, dy);
    // Which side is longer and where the offset points depend on the data, not
    // on any pattern a branch predictor could learn: select instead of branch.
    const int longer = a > b ? a : b, shorter = a > b ? b : a;
    const bool scale = longer > kScaled;
    const int quotient = (shorter * kScaled + longer / 2) / (scale ? longer : 1);
    const int scaledShorter = scale ? quotient : shorter;
    const int scaledLonger = scale ? kScaled : longer;
    const int t = a >= b ? table.steps[scaledShorter][scaledLonger] : table.steps[scaledLonger][scaledShorter];
    // Quadrants: (+, >=0) t, (+, -) 256 - t, (<=0, <=0) 128 + t, (<=0, +) 128 - t.
    const bool right = dx > 0;
    const bool turn = right ? dy < 0 : dy > 0;
    const int base = right ? (dy < 0 ? 256 : 0) : 128;
    return (base + (turn ? -t : t)) & 255;  // a full turn is 0
}

}  // namespace ridgematch
