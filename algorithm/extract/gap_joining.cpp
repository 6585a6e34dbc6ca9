// Gap joining: two endings that face each other across a short white gap are one
// broken ridge. The gap is drawn black in the thinned image and both endings go.
#include <algorithm>

#include "extract/angles.h"
#include "extract/line_points.h"
#include "extract/stages.h"
#include "math/arctangent.h"
#include "math/integer_sqrt.h"

namespace ridgematch {
namespace {

constexpr int kMaxGapSquared = 225;
constexpr int kMinFacing = 98;  // the two endings point nearly opposite ways
// Largest allowed angle between the gap and an ending's direction, by gap length 1..15.
constexpr int kGapThreshold[16] = {0, 92, 92, 93, 93, 93, 94, 95, 96, 98, 100, 102, 103, 104, 105, 105};

bool Faces(const tagFCPoint &from, const tagFCPoint &to, const std::uint8_t *thinned, LinePoints &line) {
    const int dx = to.x - from.x, dy = to.y - from.y;
    const int squared = dx * dx + dy * dy;
    if (squared > kMaxGapSquared) return false;
    if (CircularDifference240(from.direction, to.direction) < kMinFacing) return false;
    const int gapDirection = Calc_ATan_240(0, 0, dx, dy);
    const int threshold = kGapThreshold[std::clamp(GetSqrt(squared), 1, 15)];
    const int reverse = gapDirection >= 120 ? gapDirection - 120 : gapDirection + 120;
    if (CircularDifference240(gapDirection, from.direction) < threshold) return false;
    if (CircularDifference240(reverse, to.direction) < threshold) return false;
    line.count = 0;
    GetPointArrayBetweenTwoPoints(from.y, from.x, to.y, to.x, line);
    for (int k = 1; k < line.count; ++k)
        if (thinned[line.a[k] * kImageWidth + line.b[k]] == kBlack) return false;
    return true;
}

}  // namespace

void Join_Gap(Image thinned, tagFCPointArr &candidates) {
    if (candidates.count < 2) return;
    LinePoints line;
    for (int i = 0; i + 1 < candidates.count; ++i) {
        tagFCPoint &from = candidates.points[i];
        if (from.kind != kEnding) continue;
        for (int j = i + 1; j < candidates.count; ++j) {
            tagFCPoint &to = candidates.points[j];
            if (to.kind != kEnding || !Faces(from, to, thinned.data(), line)) continue;
            for (int k = 1; k < line.count; ++k) thinned[line.a[k] * kImageWidth + line.b[k]] = kBlack;
            from.direction = kNoDirection240;
            to.direction = kNoDirection240;
            break;
        }
    }
}

}  // namespace ridgematch
