// Constant tables of the comparison: 14-bit fixed-point cosine and sine for the
// template rotation, and floor square roots for bar lengths. Reached through
// g_pstFpCont like every other constant table.
#pragma once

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

// floor(sqrt(squared)) for any non-negative value: from the table below 40000
// (every bar length), computed above it (distances across the whole image).
int FloorSqrt(std::uint32_t squared);

}  // namespace ridgematch
