/*
 * Caps and rounds a group score, then scales it by the sizes of both prints.
 */
#include "match/geomap/score.h"

#include <cmath>

namespace ridgematch::geomap {

int RawScore(double groupScore) {
    const double quotient = groupScore / 16;
    // Testing before the cast keeps the value within int range.
    if (quotient > kMaxRaw) return kMaxRaw;
    return static_cast<int>(std::floor(quotient + 0.5));
}

int NormaliseRaw(int raw, int templateCount, int queryCount) {
    // Counts 40 and 20 with raw 800 give sqrt(100 * 800 / 800) = 10, then floor(6.25 + 0.5) = 6.
    const int num = (templateCount > 10 ? 10 : 1) * (queryCount > 10 ? 10 : 1);
    const int den = (templateCount > 10 ? templateCount : 1) * (queryCount > 10 ? queryCount : 1);
    return static_cast<int>(std::floor(std::sqrt(static_cast<double>(num) * raw / den) * 640 / 1024 + 0.5));
}

}  // namespace ridgematch::geomap
