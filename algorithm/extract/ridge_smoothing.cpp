// Smoothing along the ridges: a weighted mean along the line of each block's
// orientation, normalised by the weights that fall inside the image.
#include "extract/block_filter.h"
#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "record/memory.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// Orientations 0..30; 60 - o exchanges dx and dy, 120 - o negates dx.
struct BaseKernel {
    // The centre weight counts once and each tap weight twice, for the tap and its mirror image.
    // Rows use 5 to 7 taps, so loops must stop at tapCount.
    int centre, tapCount;
    struct {
        int weight, dx, dy;
    } taps[7];
};
// Where the line runs between two pixel rows, a tap's weight is shared: in row 1 the 21 at x = 4
// splits into 19 on dy 0 and 2 on dy 1. The last row, at 45 degrees, has to stay symmetric in dx
// and dy because it is its own reflection.
constexpr BaseKernel kBaseLineKernels[31] = {
    {46, 5, {{21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {21, 4, 0}, {21, 5, 0}}},
    {46, 7, {{21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {19, 4, 0}, {18, 5, 0}, {2, 4, 1}, {3, 5, 1}}},
    {48, 7, {{21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {17, 4, 0}, {15, 5, 0}, {4, 4, 1}, {5, 5, 1}}},
    {46, 7, {{21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {14, 4, 0}, {13, 5, 0}, {7, 4, 1}, {8, 5, 1}}},
    {46, 7, {{21, 1, 0}, {21, 2, 0}, {21, 3, 0}, {12, 4, 0}, {10, 5, 0}, {9, 4, 1}, {11, 5, 1}}},
    {46, 7, {{21, 1, 0}, {21, 2, 0}, {13, 3, 0}, {10, 4, 0}, {8, 3, 1}, {11, 4, 1}, {21, 5, 1}}},
    {46, 7, {{21, 1, 0}, {21, 2, 0}, {11, 3, 0}, {8, 4, 0}, {10, 3, 1}, {13, 4, 1}, {21, 5, 1}}},
    {48, 7, {{21, 1, 0}, {13, 2, 0}, {9, 3, 0}, {8, 2, 1}, {12, 3, 1}, {21, 4, 1}, {20, 5, 1}}},
    {48, 7, {{21, 1, 0}, {12, 2, 0}, {8, 3, 0}, {9, 2, 1}, {14, 3, 1}, {21, 4, 1}, {19, 5, 1}}},
    {46, 7, {{21, 1, 0}, {11, 2, 0}, {6, 3, 0}, {10, 2, 1}, {15, 3, 1}, {22, 4, 1}, {20, 5, 1}}},
    {46, 7, {{16, 1, 0}, {10, 2, 0}, {6, 1, 1}, {12, 2, 1}, {21, 3, 1}, {21, 4, 1}, {19, 5, 1}}},
    {48, 7, {{21, 1, 0}, {9, 2, 0}, {13, 2, 1}, {21, 3, 1}, {21, 4, 1}, {11, 5, 1}, {8, 5, 2}}},
    {44, 7, {{22, 1, 0}, {8, 2, 0}, {14, 2, 1}, {22, 3, 1}, {22, 4, 1}, {8, 5, 1}, {10, 5, 2}}},
    {46, 7, {{14, 1, 0}, {8, 1, 1}, {22, 2, 1}, {22, 3, 1}, {13, 4, 1}, {9, 4, 2}, {17, 5, 2}}},
    {48, 7, {{13, 1, 0}, {9, 1, 1}, {22, 2, 1}, {22, 3, 1}, {10, 4, 1}, {12, 4, 2}, {16, 5, 2}}},
    {48, 7, {{13, 1, 0}, {10, 1, 1}, {23, 2, 1}, {23, 3, 1}, {8, 4, 1}, {14, 4, 2}, {13, 5, 2}}},
    {48, 7, {{13, 1, 0}, {10, 1, 1}, {23, 2, 1}, {15, 3, 1}, {8, 3, 2}, {23, 4, 2}, {12, 5, 2}}},
    {48, 7, {{12, 1, 0}, {11, 1, 1}, {24, 2, 1}, {13, 3, 1}, {10, 3, 2}, {23, 4, 2}, {11, 5, 2}}},
    {46, 7, {{11, 1, 0}, {12, 1, 1}, {25, 2, 1}, {11, 3, 1}, {12, 3, 2}, {24, 4, 2}, {10, 5, 2}}},
    {50, 7, {{11, 1, 0}, {13, 1, 1}, {24, 2, 1}, {9, 3, 1}, {14, 3, 2}, {23, 4, 2}, {9, 5, 2}}},
    {52, 7, {{11, 1, 0}, {14, 1, 1}, {26, 2, 1}, {8, 3, 1}, {17, 3, 2}, {17, 4, 2}, {9, 4, 3}}},
    {52, 7, {{10, 1, 0}, {15, 1, 1}, {18, 2, 1}, {7, 2, 2}, {26, 3, 2}, {14, 4, 2}, {12, 4, 3}}},
    {50, 7, {{10, 1, 0}, {15, 1, 1}, {16, 2, 1}, {9, 2, 2}, {28, 3, 2}, {11, 4, 2}, {14, 4, 3}}},
    {50, 7, {{9, 1, 0}, {16, 1, 1}, {15, 2, 1}, {10, 2, 2}, {28, 3, 2}, {8, 4, 2}, {17, 4, 3}}},
    {50, 7, {{9, 1, 0}, {17, 1, 1}, {14, 2, 1}, {12, 2, 2}, {19, 3, 2}, {7, 3, 3}, {25, 4, 3}}},
    {52, 7, {{8, 1, 0}, {18, 1, 1}, {12, 2, 1}, {14, 2, 2}, {16, 3, 2}, {10, 3, 3}, {24, 4, 3}}},
    {54, 7, {{8, 1, 0}, {20, 1, 1}, {11, 2, 1}, {15, 2, 2}, {14, 3, 2}, {12, 3, 3}, {21, 4, 3}}},
    {54, 7, {{7, 1, 0}, {22, 1, 1}, {10, 2, 1}, {17, 2, 2}, {12, 3, 2}, {14, 3, 3}, {19, 4, 3}}},
    {52, 7, {{7, 1, 0}, {23, 1, 1}, {8, 2, 1}, {20, 2, 2}, {10, 3, 2}, {17, 3, 3}, {17, 4, 3}}},
    {50, 7, {{30, 1, 1}, {7, 2, 1}, {22, 2, 2}, {8, 3, 2}, {21, 3, 3}, {8, 4, 3}, {7, 4, 4}}},
    {48, 6, {{31, 1, 1}, {31, 2, 2}, {19, 3, 3}, {8, 4, 3}, {8, 3, 4}, {7, 4, 4}}},
};

// The exchange is applied before the negation: with both flags set, (5, 1) would become (1, 5) and
// then (-1, 5).
constexpr LineKernel Transformed(const BaseKernel &base, bool exchange, bool negateX) {
    LineKernel kernel{};
    kernel.centre = static_cast<std::int16_t>(base.centre);
    kernel.tapCount = static_cast<std::int8_t>(base.tapCount);
    // Taps from tapCount on keep the zeros of the initialiser.
    for (int t = 0; t < base.tapCount; ++t) {
        const int dx0 = exchange ? base.taps[t].dy : base.taps[t].dx;
        const int dy = exchange ? base.taps[t].dx : base.taps[t].dy;
        const int dx = negateX ? -dx0 : dx0;
        // The offset comes from the transformed dx and dy, so it always agrees with the
        // coordinates that the border code tests.
        kernel.taps[t] = {static_cast<std::int8_t>(base.taps[t].weight), static_cast<std::int8_t>(dx),
                          static_cast<std::int8_t>(dy), static_cast<std::int16_t>(dy * kImageWidth + dx)};
    }
    return kernel;
}

// Turns a finished kernel back into base form, dropping its offsets, so that Transformed can
// reflect it again and compute new ones.
constexpr BaseKernel Base(const LineKernel &kernel) {
    BaseKernel base{kernel.centre, kernel.tapCount, {}};
    for (int t = 0; t < kernel.tapCount; ++t)
        base.taps[t] = {kernel.taps[t].weight, kernel.taps[t].dx, kernel.taps[t].dy};
    return base;
}

// The first loop fills rows 0..60 and the second derives 61..119 from rows 1..59, so their order
// matters.
constexpr LineKernelTable MakeLineKernelTable() {
    LineKernelTable table{};
    for (int o = 0; o <= 30; ++o) {
        table.rows[o] = Transformed(kBaseLineKernels[o], false, false);
        // Row 60 is row 0 with its taps turned vertical. For o = 30 this rewrites the row just
        // stored with the same taps in a different order.
        table.rows[60 - o] = Transformed(kBaseLineKernels[o], true, false);
    }
    // Orientations 0 and 60 are left out: negating dx gives the same line again, and 120 - 0 would
    // be a row past 119.
    for (int o = 1; o < 60; ++o) table.rows[120 - o] = Transformed(Base(table.rows[o]), false, true);
    return table;
}

constexpr bool WeightsSumTo256(const LineKernelTable &table) {
    for (const LineKernel &kernel : table.rows) {
        int sum = kernel.centre;
        // Doubled for the mirrored tap; row 0 gives 46 + 2 * 5 * 21 = 256.
        for (int t = 0; t < kernel.tapCount; ++t) sum += 2 * kernel.taps[t].weight;
        if (sum != 256) return false;
    }
    return true;
}

}  // namespace

extern constexpr LineKernelTable kLineKernels = MakeLineKernelTable();
// SmoothInnerBlock divides by a fixed 256 and relies on this sum to keep its 16-bit lanes from
// overflowing. A row left unfilled would fail too, since it sums to 0.
static_assert(WeightsSumTo256(kLineKernels));

namespace {

// Inner blocks: every kernel pixel is inside and the weights sum to 256, so a
// pixel's sum stays below 65536 and fits a 16-bit lane.
void SmoothInnerBlock(const std::uint16_t *source, const LineKernel &kernel, std::uint8_t *out) {
    for (int r = 0; r < 3; ++r) {
        const std::uint16_t *row = source + r * kImageWidth;
        // One load takes four pixels, the three of the block row and the one to their right. The
        // largest total, 256 * 255 = 65280, cannot carry into the next lane.
        std::uint64_t sums = static_cast<std::uint64_t>(kernel.centre) * FourPixelWord::Load(row);
        for (int t = 0; t < kernel.tapCount; ++t) {
            const int offset = kernel.taps[t].offset;
            // A tap and its mirror share one weight, so they are added before the multiplication.
            sums += static_cast<std::uint64_t>(kernel.taps[t].weight) *
                    (FourPixelWord::Load(row + offset) + FourPixelWord::Load(row - offset));
        }
        std::uint16_t lanes[4];
        FourPixelWord::Store(sums, lanes);
        // The shift divides by 256 and truncates. The fourth lane is dropped because its pixel
        // belongs to the next block, which may have another orientation.
        for (int c = 0; c < 3; ++c) out[r * kImageWidth + c] = static_cast<std::uint8_t>(lanes[c] >> 8);
    }
}

// Border blocks: normalised by the weights of the kernel pixels inside the image.
void SmoothBorderBlock(const std::uint16_t *source, int i, int j, const LineKernel &kernel, std::uint8_t *out) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int x = 3 * i + 1 + c, y = 3 * j + 1 + r;
            const std::uint16_t *p = source + y * kImageWidth + x;
            int sum = kernel.centre * p[0];
            // Starting from the centre weight keeps the divisor above zero even if all taps fall
            // outside.
            int weights = kernel.centre;
            for (int t = 0; t < kernel.tapCount; ++t) {
                const LineKernel::Tap &tap = kernel.taps[t];
                for (int sign : {1, -1}) {
                    // Tested by coordinates, since an offset across the left or right edge would
                    // point into an adjacent row.
                    if (!IsInsideImage(x + sign * tap.dx, y + sign * tap.dy)) continue;
                    sum += tap.weight * p[sign * tap.offset];
                    weights += tap.weight;
                }
            }
            // For orientation 0 at x = 1, five taps on the right and one on the left are inside,
            // giving 46 + 6 * 21 = 172. A flat grey of 200 stays 34400 / 172 = 200, where dividing
            // by 256 would darken it to 134.
            out[r * kImageWidth + c] = static_cast<std::uint8_t>(sum / weights);
        }
    }
}

}  // namespace

// Smooths each block in place, whatever its background flag says; when memory runs out it returns
// before changing a pixel.
int SmoothRidgeA(Image image, ConstGridMap directions) {
    const LineKernelTable &kernels = *ConstantTables().lineKernels;
    // The image before smoothing, widened to 16 bits (one spare pixel for the
    // fourth lane of the last block).
    WorkBuffer<std::uint16_t> source(kImageSize + 1);
    if (!source) return kNoMemory;
    // The blocks read this copy, so the result does not depend on the order in which they are
    // visited.
    std::copy(image.begin(), image.end(), source.data());
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i) {
            // Only the orientation bits may index the rows; a flag bit left in would select a
            // wrong row or run past the table.
            const LineKernel &kernel = kernels.rows[directions[j * kGridColumns + i] & kOrientationMask];
            std::uint8_t *out = image.data() + BlockOrigin(i, j);
            // The fast version reads all taps unchecked and assumes full weights, so blocks near
            // the edge take the normalising one.
            if (IsInnerGridPoint(i, j))
                SmoothInnerBlock(source.data() + BlockOrigin(i, j), kernel, out);
            else
                SmoothBorderBlock(source.data(), i, j, kernel, out);
        }
    return 0;
}

}  // namespace ridgematch
