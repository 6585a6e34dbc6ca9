// Binarisation against the local mean, over a window that grows with the ridge
// distance (7, 11 or 15 pixels square), from column sums kept for all three sizes.
#include <algorithm>
#include <array>

#include "extract/stages.h"
#include "record/memory.h"

namespace ridgematch {
namespace {

constexpr int kWindows = 3;
constexpr int kRadii[kWindows] = {3, 5, 7};

// Window by ridge distance v (nonzero): 7 x 7 up to 71, 11 x 11 up to 119, else 15 x 15.
int WindowOf(int v) { return v <= 71 ? 0 : v <= 119 ? 1 : 2; }

// Column range of the window of each column, clipped to the image, as prefix
// indices: the window of column x covers prefix[right] - prefix[left].
struct WindowColumns {
    std::array<std::array<std::int16_t, kImageWidth>, kWindows> left, right;
};

constexpr WindowColumns MakeWindowColumns() {
    WindowColumns columns{};
    for (int w = 0; w < kWindows; ++w)
        for (int x = 0; x < kImageWidth; ++x) {
            columns.left[w][x] = static_cast<std::int16_t>(std::max(0, x - kRadii[w]));
            columns.right[w][x] = static_cast<std::int16_t>(std::min(kImageWidth - 1, x + kRadii[w]) + 1);
        }
    return columns;
}

constexpr WindowColumns kWindowColumns = MakeWindowColumns();

// One row of block pixels; `columns` hold the column sums of each window's rows.
void BinariseRow(int y, const std::uint8_t *distances, const std::uint8_t *source, const std::int32_t *columns,
                 std::int32_t *prefix, std::uint8_t *out) {
    std::array<bool, kWindows> needed{};
    for (int i = 0; i < kGridColumns; ++i)
        if (distances[i]) needed[WindowOf(distances[i])] = true;
    for (int w = 0; w < kWindows; ++w) {
        if (!needed[w]) continue;
        std::int32_t *sums = prefix + w * (kImageWidth + 1);
        const std::int32_t *column = columns + w * kImageWidth;
        sums[0] = 0;
        for (int x = 0; x < kImageWidth; ++x) sums[x + 1] = sums[x] + column[x];
    }
    const std::uint8_t *row = source + y * kImageWidth;
    for (int i = 0; i < kGridColumns; ++i) {
        const int v = distances[i];
        if (v == 0) continue;
        const int w = WindowOf(v);
        const int rows = std::min(kImageHeight - 1, y + kRadii[w]) - std::max(0, y - kRadii[w]) + 1;
        const std::int32_t *sums = prefix + w * (kImageWidth + 1);
        for (int x = 3 * i + 1; x <= 3 * i + 3; ++x) {
            const int left = kWindowColumns.left[w][x], right = kWindowColumns.right[w][x];
            const int n = rows * (right - left);
            out[x] = row[x] * n < sums[right] - sums[left] ? kBlack : kWhite;
        }
    }
}

}  // namespace

int ThreshImgB(Image image, ConstGridMap ridgeDistance) {
    WorkBuffer<std::uint8_t> source(kImageSize);
    WorkBuffer<std::int32_t> columns(kWindows * kImageWidth);
    WorkBuffer<std::int32_t> prefix(kWindows * (kImageWidth + 1));
    if (!source || !columns || !prefix) return kNoMemory;
    std::copy(image.begin(), image.end(), source.data());
    auto addRow = [&](int w, int y, int sign) {
        const std::uint8_t *row = source.data() + y * kImageWidth;
        std::int32_t *column = columns.data() + w * kImageWidth;
        for (int x = 0; x < kImageWidth; ++x) column[x] += sign * row[x];
    };
    for (int w = 0; w < kWindows; ++w)
        for (int y = 0; y <= kRadii[w]; ++y) addRow(w, y, 1);

    // Rows 0, 358 and 359, column 0, columns 253..255 and blocks without a ridge
    // distance stay white.
    std::fill(image.begin(), image.end(), kWhite);
    for (int y = 0; y <= 3 * kGridRows; ++y) {
        if (y >= 1)
            BinariseRow(y, ridgeDistance.data() + (y - 1) / 3 * kGridColumns, source.data(), columns.data(),
                        prefix.data(), image.data() + y * kImageWidth);
        for (int w = 0; w < kWindows; ++w) {
            if (y + kRadii[w] + 1 < kImageHeight) addRow(w, y + kRadii[w] + 1, 1);
            if (y - kRadii[w] >= 0) addRow(w, y - kRadii[w], -1);
        }
    }
    return 0;
}

}  // namespace ridgematch
