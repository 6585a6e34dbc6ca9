/*
 * Precomputes the direction of each pixel offset within reach, so that a lookup replaces the
 * arctangent and quadrant work.
 */
#include "match/pair_direction.h"

#include <memory>

#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// Calc_ATan_256A's quadrant rule around the first-quadrant step t of (|dx|, |dy|).
constexpr int FoldQuadrant(int t, int dx, int dy) {
    // With t = 10, the offset signs (+,+), (+,-), (-,-) and (-,+) give 10, 246, 138 and 118. The
    // mask turns 256, from t = 0 with dy negative, into 0.
    const int direction = dx > 0 ? (dy >= 0 ? t : 256 - t) : (dy <= 0 ? 128 + t : 128 - t);
    return direction & 255;
}

}  // namespace

// The table is built on the first call and shared afterwards; the language makes concurrent first
// calls wait for it.
const OffsetDirections &ImageOffsetDirections() {
    static const std::unique_ptr<const OffsetDirections> table = [] {
        constexpr int kReachX = OffsetDirections::kReachX, kReachY = OffsetDirections::kReachY;
        const ArctangentTable &atan = *ConstantTables().atan256;
        auto made = std::make_unique<OffsetDirections>();
        // One first-quadrant step serves the four offsets (+-a, +-b).
        for (int b = 0; b <= kReachY; ++b) {
            for (int a = 0; a <= kReachX; ++a) {
                const int t = FirstQuadrantStep(atan, a, b);
                // When a or b is 0 the mirrored offsets coincide, and the same entry is rewritten
                // with the same value.
                for (const int dy : {b, -b})
                    for (const int dx : {a, -a})
                        made->direction[dy + kReachY][dx + kReachX] =
                            static_cast<std::uint8_t>(FoldQuadrant(t, dx, dy));
            }
        }
        return made;
    }();
    return *table;
}

}  // namespace ridgematch
