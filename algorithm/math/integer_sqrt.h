// Integer square root of the extraction and matching: min(floor(sqrt(v)), 255),
// -1 for negative v. Looked up through the constant tables (FP_Begin or
// UseConstantTables must have run).
#pragma once

#include <cstdint>

namespace ridgematch {

// Square roots by value range: v itself below 256, then v / 16 + 240 below 1024,
// v / 32 + 272 below 4096, v / 64 + 336 below 16384 and v / 128 + 464 below 65536.
// Each entry is the root of the largest value of its range, so it is the floor
// root of every value in the range or one above it; comparing with its square
// (squares[r] = r * r) settles which.
struct SquareRootTable {
    std::uint8_t roots[976];
    std::int32_t squares[256];
};

extern const SquareRootTable kSquareRoots;

int GetSqrt(int v);

}  // namespace ridgematch
