// Binarisation against the local mean, over a window that grows with the ridge
// distance (7, 11 or 15 pixels square), from column sums kept for all three sizes.
#include <algorithm>

#include "extract/stages.h"
#include "record/memory.h"

namespace ridgematch {
namespace {

constexpr int kRadii[3] = {3, 5, 7};

// Window by ridge distance v (nonzero): 7 x 7 up to 71, 11 x 11 up to 119, else 15 x 15.
int WindowOf(int v) { return v <= 71 ? 0 : v <= 119 ? 1 : 2; }

// Pixels of blocks: columns 1..252, rows 1..357.
bool InBlocks(int x, int y) { return x >= 1 && x <= 3 * kGridColumns && y >= 1 && y <= 3 * kGridRows; }

}  // namespace

int ThreshImgB(Image image, ConstGridMap ridgeDistance) {
    WorkBuffer<std::uint8_t> source(kImageSize);
    WorkBuffer<std::int32_t> columns(3 * kImageWidth);
    WorkBuffer<std::int32_t> prefix(3 * (kImageWidth + 1));
    if (!source || !columns || !prefix) return kNoMemory;
    std::copy(image.begin(), image.end(), source.data());
    auto addRow = [&](int w, int y, int sign) {
        const std::uint8_t *row = source.data() + y * kImageWidth;
        std::int32_t *column = columns.data() + w * kImageWidth;
        for (int x = 0; x < kImageWidth; ++x) column[x] += sign * row[x];
    };
    for (int w = 0; w < 3; ++w)
        for (int y = 0; y <= kRadii[w]; ++y) addRow(w, y, 1);

    for (int y = 0; y < kImageHeight; ++y) {
        for (int w = 0; w < 3; ++w) {
            std::int32_t *sums = prefix.data() + w * (kImageWidth + 1);
            sums[0] = 0;
            for (int x = 0; x < kImageWidth; ++x) sums[x + 1] = sums[x] + columns[w * kImageWidth + x];
        }
        for (int x = 0; x < kImageWidth; ++x) {
            std::uint8_t &pixel = image[y * kImageWidth + x];
            const int v = InBlocks(x, y) ? ridgeDistance[((y - 1) / 3) * kGridColumns + (x - 1) / 3] : 0;
            if (v == 0) {
                pixel = kWhite;
                continue;
            }
            const int w = WindowOf(v), r = kRadii[w];
            const int left = std::max(0, x - r), right = std::min(kImageWidth - 1, x + r);
            const int top = std::max(0, y - r), bottom = std::min(kImageHeight - 1, y + r);
            const std::int32_t *sums = prefix.data() + w * (kImageWidth + 1);
            const std::int32_t sum = sums[right + 1] - sums[left];
            const int n = (right - left + 1) * (bottom - top + 1);
            pixel = source[y * kImageWidth + x] * n < sum ? kBlack : kWhite;
        }
        for (int w = 0; w < 3; ++w) {
            if (y + kRadii[w] + 1 < kImageHeight) addRow(w, y + kRadii[w] + 1, 1);
            if (y - kRadii[w] >= 0) addRow(w, y - kRadii[w], -1);
        }
    }
    return 0;
}

}  // namespace ridgematch
