/*
 * Draws straight lines between two pixels in whole numbers and tests whether the middle of such a
 * line is free of black.
 */
#include "extract/line_points.h"

#include <algorithm>
#include <cstdlib>

#include "extract/image_geometry.h"

namespace ridgematch {
namespace {

// Steps `major` by one toward its end and `minor` by the accumulated slope.
void Trace(int major0, int minor0, int major1, int minor1, LinePoints &points, bool majorIsA) {
    const int n = std::abs(major1 - major0);
    if (n == 0) return;
    const int step = major1 > major0 ? 1 : -1;
    // The slope is in hundredths and at most 100 either way, because major is the longer axis;
    // minor thus moves by at most one per point. With 10 steps and a rise of 3 the gain is 30, and
    // minor rises after steps 2, 5 and 9.
    const int gain = (minor1 - minor0) * 100 / n;
    int major = major0, minor = minor0, accumulator = 0;
    for (int k = 0; k < n && points.count < LinePoints::kCapacity; ++k) {
        points.a[points.count] = static_cast<std::int16_t>(majorIsA ? major : minor);
        points.b[points.count] = static_cast<std::int16_t>(majorIsA ? minor : major);
        ++points.count;
        major += step;
        accumulator += gain;
        if (accumulator > 49) {
            accumulator -= 100;
            ++minor;
        } else if (accumulator < -49) {
            accumulator += 100;
            --minor;
        }
    }
}

}  // namespace

void GetPointArrayBetweenTwoPoints(int a0, int b0, int a1, int b1, LinePoints &points) {
    if (std::abs(b1 - b0) <= std::abs(a1 - a0))
        Trace(a0, b0, a1, b1, points, true);
    else
        Trace(b0, a0, b1, a1, points, false);
}

int CheckEmptyLine(const std::uint8_t *image, int x0, int y0, int x1, int y1) {
    LinePoints line;
    GetPointArrayBetweenTwoPoints(y0, x0, y1, x1, line);
    const int n = line.count;
    // The points near both ends are left out, as the line may start and finish on ridges. Of 10
    // points, 2 to 7 are tested; with 4 or fewer none is, and the line counts as empty.
    const int lo = std::max(n / 5, 2), hi = std::min(4 * n / 5, n - 2);
    for (int k = lo; k < hi; ++k)
        if (image[line.a[k] * kImageWidth + line.b[k]] == kBlack) return 0;
    return 1;
}

}  // namespace ridgematch
