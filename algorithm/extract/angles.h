// Circular differences of directions: |a - b| folded above a half turn, so 0..120
// for 240ths (120 = opposite) and 0..128 for 256ths. The "none" values (255,
// 65535) get no treatment of their own: rules that let removed candidates take
// part rely on the plain arithmetic.
#pragma once

#include <cstdlib>

namespace ridgematch {

inline int CircularDifference240(int a, int b) {
    const int d = std::abs(a - b);
    return d > 120 ? 240 - d : d;
}

inline int CircularDifference256(int a, int b) {
    const int d = std::abs(a - b);
    return d > 128 ? 256 - d : d;
}

}  // namespace ridgematch
