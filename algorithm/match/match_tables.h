// Constant tables of the comparison: 14-bit fixed-point cosine and sine for the
// template rotation, and floor square roots for bar lengths. Reached through
// g_pstFpCont like every other constant table.
#pragma once

#include <cmath>
#include <cstdint>

namespace ridgematch {

// Entry k is the nearest integer to 16384 * cos (sin) of k / 256 of a turn.
struct TrigTable {
    std::int32_t cosine[256];
    std::int32_t sine[256];
};

inline constexpr int kFloorSqrtEntries = 40000;

// Entry n is floor(sqrt(n)).
struct FloorSqrtTable {
    std::uint8_t roots[kFloorSqrtEntries];
};

extern const TrigTable kTrigTable;
extern const FloorSqrtTable kFloorSqrtTable;

// floor(sqrt(squared)) for any 32-bit value. The double root of a non-square
// below 2^32 lies at least 2^-17 under the next integer, far more than its
// rounding error, so truncating it gives the floor; inline, because both prints'
// distances between all their minutiae go through it.
inline int FloorSqrt(std::uint32_t squared) { return static_cast<int>(std::sqrt(static_cast<double>(squared))); }

}  // namespace ridgematch
