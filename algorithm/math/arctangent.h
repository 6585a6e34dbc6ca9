// Integer arctangents: the direction of a vector in 240ths or 256ths of a turn,
// measured from +x toward +y (y grows downward in images).
// The lookups go through the constant tables, so FP_Begin (or UseConstantTables)
// must have run.
#pragma once

#include <cstdint>

namespace ridgematch {

// Rounded arctangent of b / a for 0 <= a, b <= 127, in steps of a full turn:
// steps[b][a] = floor(atan2(b, a) * N / (2 pi) + 0.5), with (0, 0) a quarter turn.
struct ArctangentTable {
    std::uint8_t steps[128][128];
};

extern const ArctangentTable kArctangent240;
extern const ArctangentTable kArctangent256;

// The table's step for a vector with |dx| = a and |dy| = b: the longer side
// scaled to 127 (rounded), the shorter in proportion, when either exceeds 127.
int FirstQuadrantStep(const ArctangentTable &table, std::int64_t a, std::int64_t b);

// Direction from (x0, y0) to (x1, y1), 0..239; (0, 0) gives 180.
int Calc_ATan_240(int x0, int y0, int x1, int y1);

// Direction of the vector (dx, dy), 0..255; (0, 0) gives 192.
int Calc_ATan_256A(int dx, int dy);

}  // namespace ridgematch
