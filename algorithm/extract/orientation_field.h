// The orientation estimate shared by FindDirA, FindDirB and AnaFpImageAA: five
// directional measures per grid point from its 5 x 5 window, summed over a square
// of grid points, and the orientation interpolated between the best pair of the
// eight discrete directions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "extract/image_geometry.h"
#include "record/memory.h"

namespace ridgematch {

// Per grid point, each measure is w * (variation across - variation along) for
// ridges along 0, 26.6, 45 and 63.4 degrees (A, B, C, D); E is the mean variation
// of four directions (ridge activity).
enum Measure { kMeasureA, kMeasureB, kMeasureC, kMeasureD, kMeasureE, kMeasureCount };

class OrientationMeasures {
public:
    explicit OrientationMeasures(bool withActivity)
        : block_(static_cast<std::size_t>(withActivity ? kMeasureCount : kMeasureE) * kGridPoints),
          withActivity_(withActivity) {}
    explicit operator bool() const { return static_cast<bool>(block_); }
    const std::int32_t *operator[](int measure) const { return block_.data() + measure * kGridPoints; }

    void Compute(ConstImage image);

private:
    std::int32_t *At(int measure) { return block_.data() + measure * kGridPoints; }
    WorkBuffer<std::int32_t> block_;
    bool withActivity_;
};

// Orientation 0..119 from the window sums of A, B, C and D.
int OrientationFromSums(std::int32_t sa, std::int32_t sb, std::int32_t sc, std::int32_t sd);

// Calls visit(index, sums, count) for every grid point in row order, with the
// sums of each channel over the (2r + 1) x (2r + 1) square of grid points around
// it, clipped to the grid, and the number of points in the clipped square.
// Returns kNoMemory when the column sums cannot be allocated, else 0.
template <typename T, std::size_t kChannels, typename Visit>
int ForEachGridWindow(const std::array<const T *, kChannels> &channels, int radius, Visit visit) {
    WorkBuffer<std::int32_t> columns(kChannels * kGridColumns);
    if (!columns) return kNoMemory;
    auto addRow = [&](int j, int sign) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            const T *row = channels[c] + j * kGridColumns;
            std::int32_t *column = columns.data() + c * kGridColumns;
            for (int i = 0; i < kGridColumns; ++i) column[i] += sign * static_cast<std::int32_t>(row[i]);
        }
    };
    for (int j = 0; j <= std::min(radius, kGridRows - 1); ++j) addRow(j, 1);
    std::array<std::int32_t, kChannels> sums;
    for (int j = 0; j < kGridRows; ++j) {
        const int rows = std::min(kGridRows - 1, j + radius) - std::max(0, j - radius) + 1;
        sums.fill(0);
        for (std::size_t c = 0; c < kChannels; ++c)
            for (int i = 0; i <= std::min(radius, kGridColumns - 1); ++i) sums[c] += columns[c * kGridColumns + i];
        for (int i = 0; i < kGridColumns; ++i) {
            const int cols = std::min(kGridColumns - 1, i + radius) - std::max(0, i - radius) + 1;
            visit(j * kGridColumns + i, static_cast<const std::array<std::int32_t, kChannels> &>(sums), rows * cols);
            for (std::size_t c = 0; c < kChannels; ++c) {
                if (i + radius + 1 < kGridColumns) sums[c] += columns[c * kGridColumns + i + radius + 1];
                if (i - radius >= 0) sums[c] -= columns[c * kGridColumns + i - radius];
            }
        }
        if (j + radius + 1 < kGridRows) addRow(j + radius + 1, 1);
        if (j - radius >= 0) addRow(j - radius, -1);
    }
    return 0;
}

// A point is flagged as background when fewer than 61 points of its 11 x 11
// window are unflagged (counted before any flag changes); otherwise it is cleared.
int SmoothBackgroundFlags(GridMap map);

}  // namespace ridgematch
