/*
 * Both public functions reduce to Direction, which looks up the angle of the absolute offsets
 * through FirstQuadrantStep and folds it into the right quadrant by their signs. The tables it
 * reads are computed at compile time.
 */
#include "math/arctangent.h"

#include <cstdlib>

#include "math/constexpr_math.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

constexpr ArctangentTable MakeArctangentTable(int steps) {
    ArctangentTable table{};
    for (int b = 0; b < 128; ++b) {
        for (int a = 0; a < 128; ++a) {
            if (a == 0 && b == 0) {
                // A zero vector takes Direction's dx <= 0, dy <= 0 branch, so in 240 steps this
                // entry gives 120 + 60 = 180.
                table.steps[b][a] = static_cast<std::uint8_t>(steps / 4);
                continue;
            }
            const double turns = cmath::AtanFirstQuadrant(b, a) / (2 * cmath::kPi);
            table.steps[b][a] = static_cast<std::uint8_t>(cmath::Floor(turns * steps + 0.5));
        }
    }
    return table;
}

// Quadrant folding around the first-quadrant table. 64-bit arithmetic keeps
// extreme arguments defined; every value an image can produce fits in 32 bits.
int Direction(const ArctangentTable &table, int steps, std::int64_t dx, std::int64_t dy) {
    const int t = FirstQuadrantStep(table, dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    int result;
    if (dx > 0)
        result = dy >= 0 ? t : steps - t;
    else
        result = dy <= 0 ? steps / 2 + t : steps / 2 - t;
    // A shallow negative dy rounds to step 0, as (127, -1) does, and steps - 0 must wrap to 0.
    return result == steps ? 0 : result;
}

}  // namespace

int FirstQuadrantStep(const ArctangentTable &table, std::int64_t a, std::int64_t b) {
    const std::int64_t m = a > b ? a : b;
    // The longer side becomes exactly 127, within the table: (300, 100) looks up a = 127, b = 42.
    if (m > 127) {
        a = (a * 127 + m / 2) / m;
        b = (b * 127 + m / 2) / m;
    }
    return table.steps[b][a];
}

extern constexpr ArctangentTable kArctangent240 = MakeArctangentTable(240);
extern constexpr ArctangentTable kArctangent256 = MakeArctangentTable(256);

int Calc_ATan_240(int x0, int y0, int x1, int y1) {
    return Direction(*ConstantTables().atan240, 240, std::int64_t{x1} - x0, std::int64_t{y1} - y0);
}

int Calc_ATan_256A(int dx, int dy) { return Direction(*ConstantTables().atan256, 256, dx, dy); }

}  // namespace ridgematch
