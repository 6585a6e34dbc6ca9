// The direction from one minutia to another, which both matching stages need for
// thousands of minutia pairs per comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "math/arctangent.h"
#include "match/minutia_set.h"

namespace ridgematch {

inline constexpr int kReciprocalDivisors = 512;

// floor(2^32 / d) + 1 for every divisor d below 512: (n * r) >> 32 is then n / d
// for every n below 2^32 / d, far beyond the numerators of PairDirection.
inline constexpr auto kReciprocals = [] {
    std::array<std::uint64_t, kReciprocalDivisors> reciprocals{};
    for (std::uint64_t d = 1; d < reciprocals.size(); ++d) reciprocals[d] = (std::uint64_t{1} << 32) / d + 1;
    return reciprocals;
}();

// Calc_ATan_256A(dx, dy), 0..255, through the same first-quadrant table. The
// general routine scales both coordinates by the longer one with a 64-bit
// division each; the longer one always scales to exactly 127, so one division
// does, and below 512 (every offset within an image) a multiplication by a
// reciprocal gives the same quotient in a fraction of the time. Longer offsets
// go to the general routine.
inline int PairDirection(const ArctangentTable &table, int dx, int dy) {
    constexpr int kScaled = 127;
    const int a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    if (a >= kReciprocalDivisors || b >= kReciprocalDivisors) return Calc_ATan_256A(dx, dy);
    // Which side is longer and where the offset points depend on the data, not
    // on any pattern a branch predictor could learn: the selections below are
    // arithmetic on 0 and 1, which compilers leave without branches.
    const int xLonger = a >= b;
    const int longer = xLonger ? a : b, shorter = xLonger ? b : a;
    const int scale = longer > kScaled;
    const auto numerator = static_cast<std::uint64_t>(shorter * kScaled + longer / 2);
    const auto quotient = static_cast<int>((numerator * kReciprocals[static_cast<std::size_t>(longer)]) >> 32);
    const int scaledShorter = shorter + scale * (quotient - shorter);
    const int scaledLonger = longer + scale * (kScaled - longer);
    // steps[b][a], with the longer side scaled to 127 and the shorter in proportion.
    const int row = xLonger * scaledShorter + (1 - xLonger) * scaledLonger;
    const int column = xLonger * scaledLonger + (1 - xLonger) * scaledShorter;
    const int t = table.steps[row][column];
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

void MeasurePairDirections(const tagST_MPSetA &minutiae, PairDirections &directions);

}  // namespace ridgematch
