// Straight lines between two pixels, as the gap joining and the margin rule draw
// and test them.
#pragma once

#include <array>
#include <cstdint>

namespace ridgematch {

struct LinePoints {
    static constexpr int kCapacity = 512;  // longer than any line inside the image
    std::array<std::int16_t, kCapacity> a;
    std::array<std::int16_t, kCapacity> b;
    int count = 0;
};

// Appends the points from (a0, b0) toward (a1, b1): one unit step along the
// longer axis per point, the other coordinate following by an accumulator in
// hundredths. The start is included, the end is not. Callers pass rows as a.
void GetPointArrayBetweenTwoPoints(int a0, int b0, int a1, int b1, LinePoints &points);

// 1 when the middle part of the line from (x0, y0) to (x1, y1) (points lo..hi-1
// of n, lo = max(n / 5, 2), hi = min(4n / 5, n - 2)) has no black pixel, else 0.
int CheckEmptyLine(const std::uint8_t *image, int x0, int y0, int x1, int y1);

}  // namespace ridgematch
