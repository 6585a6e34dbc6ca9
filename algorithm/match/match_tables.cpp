/*
 * Computes the trigonometric and square-root tables at compile time, so they need no start-up
 * code.
 */
#include "match/match_tables.h"

#include "math/constexpr_math.h"

namespace ridgematch {
namespace {

// Halves round away from zero, so values of opposite sign keep equal magnitudes.
constexpr std::int32_t RoundToNearest(double v) {
    return static_cast<std::int32_t>(v < 0 ? -cmath::Floor(-v + 0.5) : cmath::Floor(v + 0.5));
}

constexpr TrigTable MakeTrigTable() {
    TrigTable table{};
    for (int k = 0; k < 256; ++k) {
        table.cosine[k] = RoundToNearest(16384 * cmath::CosOfTurn(k, 256));
        table.sine[k] = RoundToNearest(16384 * cmath::SinOfTurn(k, 256));
    }
    return table;
}

// Roots never fall as n grows, so r carries over between entries. It ends at 199 for n = 39999,
// which fits a byte.
constexpr FloorSqrtTable MakeFloorSqrtTable() {
    FloorSqrtTable table{};
    for (int n = 0, r = 0; n < kFloorSqrtEntries; ++n) {
        while ((r + 1) * (r + 1) <= n) ++r;
        table.roots[n] = static_cast<std::uint8_t>(r);
    }
    return table;
}

}  // namespace

extern constexpr TrigTable kTrigTable = MakeTrigTable();
extern constexpr FloorSqrtTable kFloorSqrtTable = MakeFloorSqrtTable();

}  // namespace ridgematch
