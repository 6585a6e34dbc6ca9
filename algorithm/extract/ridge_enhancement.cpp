// Ridge enhancement: a kernel along the ridge against the pixels across it, chosen
// by orientation and by ridge distance, centred on grey 127 so that flat areas
// come out mid-grey, ridges darker and valleys brighter.
#include <algorithm>

#include "extract/block_filter.h"
#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "record/memory.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

using Tap = EnhancementKernelTable::Tap;
// Half a kernel is enough: each tap is applied at (dx, dy) and again at (-dx, -dy), with the same
// weight.
struct BaseTap {
    int weight, dx, dy;
};
using BaseRow = BaseTap[EnhancementKernelTable::kTaps];

// Rows 0..10 (0 to 45 degrees) of each bank; the other rows are reflections.
constexpr BaseRow kBaseRows[EnhancementKernelTable::kBanks][11] = {
    {
        {{176, 1, 0}, {0, 0, -1}, {-137, 0, -2}, {-147, 0, -3}, {-20, 0, -4}},
        {{176, 1, 0}, {0, 0, -1}, {-138, 0, -2}, {-147, 0, -3}, {-19, 0, -4}},
        {{176, 1, 0}, {0, 0, -1}, {-143, 0, -2}, {-146, 0, -3}, {-15, 1, -4}},
        {{176, 1, 0}, {0, 0, -1}, {-151, 0, -2}, {-144, 1, -3}, {-9, 1, -4}},
        {{176, 1, 0}, {0, 0, -1}, {-163, 1, -2}, {-140, 1, -3}, {-1, 1, -4}},
        {{176, 1, 0}, {0, 0, -1}, {-174, 1, -2}, {-130, 1, -3}, {0, 2, -4}},
        {{176, 1, 1}, {0, 1, -1}, {-187, 1, -2}, {-117, 2, -3}, {0, 2, -4}},
        {{176, 1, 1}, {0, 1, -1}, {-206, 1, -2}, {-98, 2, -3}, {0, 2, -4}},
        {{176, 1, 1}, {0, 1, -1}, {-230, 1, -2}, {-74, 2, -3}, {0, 3, -4}},
        {{176, 1, 1}, {0, 1, -1}, {-264, 2, -2}, {-40, 3, -3}, {0, 3, -4}},
        {{176, 1, 1}, {-16, 1, -1}, {-288, 2, -2}, {0, 3, -3}, {0, 4, -4}},
    },
    {
        {{176, 1, 0}, {-37, 0, -2}, {-141, 0, -3}, {-103, 0, -4}, {-23, 0, -5}},
        {{176, 1, 0}, {-38, 0, -2}, {-141, 0, -3}, {-103, 0, -4}, {-22, 0, -5}},
        {{176, 1, 0}, {-42, 0, -2}, {-143, 0, -3}, {-100, 1, -4}, {-19, 1, -5}},
        {{175, 1, 0}, {-48, 0, -2}, {-145, 1, -3}, {-96, 1, -4}, {-14, 1, -5}},
        {{175, 1, 0}, {-57, 1, -2}, {-149, 1, -3}, {-90, 1, -4}, {-7, 2, -5}},
        {{176, 1, 0}, {-69, 1, -2}, {-153, 1, -3}, {-82, 2, -4}, {0, 2, -5}},
        {{176, 1, 1}, {-84, 1, -2}, {-152, 2, -3}, {-68, 2, -4}, {0, 3, -5}},
        {{176, 1, 1}, {-102, 1, -2}, {-151, 2, -3}, {-51, 2, -4}, {0, 3, -5}},
        {{176, 1, 1}, {-125, 1, -2}, {-147, 2, -3}, {-32, 3, -4}, {0, 4, -5}},
        {{176, 1, 1}, {-156, 2, -2}, {-139, 3, -3}, {-9, 3, -4}, {0, 4, -5}},
        {{176, 1, 1}, {-187, 2, -2}, {-117, 3, -3}, {0, 4, -4}, {0, 5, -5}},
    },
    {
        {{176, 1, 0}, {0, 0, -2}, {-123, 0, -3}, {-124, 0, -4}, {-57, 0, -5}},
        {{176, 1, 0}, {-1, 0, -2}, {-124, 0, -3}, {-124, 0, -4}, {-55, 0, -5}},
        {{176, 1, 0}, {-4, 0, -2}, {-126, 0, -3}, {-122, 1, -4}, {-52, 1, -5}},
        {{176, 1, 0}, {-10, 0, -2}, {-129, 1, -3}, {-118, 1, -4}, {-47, 1, -5}},
        {{176, 1, 0}, {-18, 1, -2}, {-133, 1, -3}, {-114, 1, -4}, {-39, 2, -5}},
        {{176, 1, 0}, {-29, 1, -2}, {-138, 1, -3}, {-108, 2, -4}, {-29, 2, -5}},
        {{176, 1, 1}, {-43, 1, -2}, {-144, 2, -3}, {-99, 2, -4}, {-18, 3, -5}},
        {{176, 1, 1}, {-61, 1, -2}, {-150, 2, -3}, {-87, 2, -4}, {-6, 3, -5}},
        {{176, 1, 1}, {-82, 1, -2}, {-153, 2, -3}, {-69, 3, -4}, {0, 4, -5}},
        {{176, 1, 1}, {-109, 2, -2}, {-150, 3, -3}, {-45, 3, -4}, {0, 4, -5}},
        {{176, 1, 1}, {-143, 2, -2}, {-142, 3, -3}, {-19, 4, -4}, {0, 5, -5}},
    },
    {
        {{175, 1, 0}, {0, 0, -2}, {-88, 0, -3}, {-126, 0, -4}, {-89, 0, -5}},
        {{176, 1, 0}, {0, 0, -2}, {-89, 0, -3}, {-126, 0, -4}, {-89, 0, -5}},
        {{176, 1, 0}, {0, 0, -2}, {-92, 0, -3}, {-126, 1, -4}, {-86, 1, -5}},
        {{176, 1, 0}, {0, 0, -2}, {-96, 1, -3}, {-126, 1, -4}, {-82, 1, -5}},
        {{176, 1, 0}, {0, 1, -2}, {-102, 1, -3}, {-126, 1, -4}, {-76, 2, -5}},
        {{176, 1, 0}, {0, 1, -2}, {-111, 1, -3}, {-125, 2, -4}, {-68, 2, -5}},
        {{176, 1, 1}, {0, 1, -2}, {-123, 2, -3}, {-124, 2, -4}, {-57, 3, -5}},
        {{176, 1, 1}, {-15, 1, -2}, {-131, 2, -3}, {-116, 2, -4}, {-42, 3, -5}},
        {{176, 1, 1}, {-34, 1, -2}, {-141, 2, -3}, {-104, 3, -4}, {-25, 4, -5}},
        {{176, 1, 1}, {-59, 2, -2}, {-150, 3, -3}, {-88, 3, -4}, {-7, 4, -5}},
        {{175, 1, 1}, {-89, 2, -2}, {-152, 3, -3}, {-62, 4, -4}, {0, 5, -5}},
    },
};

// Builds the rows in ascending order because later ones read earlier ones: 11..20 come from 9..0,
// and those from 21 on start at row 19, itself a reflection of row 1. Reordering the loops would
// reflect rows that are still zero.
constexpr EnhancementKernelTable MakeEnhancementKernelTable() {
    EnhancementKernelTable table{};
    for (int bank = 0; bank < EnhancementKernelTable::kBanks; ++bank) {
        auto &rows = table.taps[bank];
        for (int r = 0; r <= 10; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                const BaseTap &base = kBaseRows[bank][r][t];
                rows[r][t] = {static_cast<std::int16_t>(base.weight), static_cast<std::int8_t>(base.dx),
                              static_cast<std::int8_t>(base.dy), 0};
            }
        // 45 to 90 degrees: reflect about the diagonal.
        for (int r = 11; r <= 20; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                // Row 20 takes row 0 this way: the ridge tap (1, 0) becomes (0, -1) and the cross
                // tap (0, -2) becomes (2, 0), so a kernel for horizontal ridges turns into one for
                // vertical ridges.
                const Tap &from = rows[20 - r][t];
                rows[r][t] = {from.weight, static_cast<std::int8_t>(-from.dy), static_cast<std::int8_t>(-from.dx), 0};
            }
        // 90 to 180 degrees: reflect about the x axis.
        for (int r = 21; r < EnhancementKernelTable::kRows; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                // Row 30, for example, comes from row 10: its ridge tap (1, 1) becomes (1, -1) and
                // its cross tap (2, -2) becomes (2, 2).
                const Tap &from = rows[40 - r][t];
                rows[r][t] = {from.weight, from.dx, static_cast<std::int8_t>(-from.dy), 0};
            }
        // Offsets are filled in last, from the final dx and dy of each row; the 0 stored above is
        // only a placeholder. With dy at most 5 in size, they fit 16 bits easily.
        for (auto &row : rows)
            for (Tap &tap : row) tap.offset = static_cast<std::int16_t>(tap.dy * kImageWidth + tap.dx);
    }
    // Three neighbouring orientations share the nearest row: 2, 3 and 4 all give row 1, while 0
    // and 1 give row 0. The modulo brings a quotient of kRows, half a turn on, back to row 0.
    for (int o = 0; o < kOrientations; ++o) table.rowOfOrientation[o] = ((o + 1) / 3) % EnhancementKernelTable::kRows;
    return table;
}

// Checks one side of each kernel; the first row of bank 0 gives 176 + 0 - 137 - 147 - 20 = -128.
// The mirrored side doubles this to -256.
constexpr bool WeightsSumToMinus128(const EnhancementKernelTable &table) {
    for (const auto &bank : table.taps)
        for (const auto &row : bank) {
            int sum = 0;
            for (const Tap &tap : row) sum += tap.weight;
            if (sum != -128) return false;
        }
    return true;
}

}  // namespace

// A constexpr variable at namespace scope has internal linkage by default, so extern, and a place
// outside the unnamed namespace, let other files link to the table.
extern constexpr EnhancementKernelTable kEnhancementKernels = MakeEnhancementKernelTable();
// EnhanceInnerBlock replaces the centre differences by a fixed 256 times the centre. A row with
// another sum would shift its result with the local brightness, while EnhanceBorderBlock would
// not, so an edited weight has to be balanced within its row.
static_assert(WeightsSumToMinus128(kEnhancementKernels));

namespace {

// Bank by ridge distance v: 1..48 bank 0, 49..80 bank 1, 81..112 bank 2, above bank 3.
int BankOf(int v) { return std::clamp((v - 17) / 32, 0, EnhancementKernelTable::kBanks - 1); }

// sum = 127 * 256 + the weighted differences of the kernel pixels inside the
// image to the centre; result sum / 256 clipped to 0..255.
int Enhanced(int sum) { return sum < 0 ? 0 : sum >= 65536 ? 255 : sum / 256; }

// Three equal bytes, so that the grey level loads into the same three lanes as a row of block
// pixels.
constexpr std::uint8_t kMidGrey[3] = {127, 127, 127};

// Makes no bounds test, so the block must lie far enough inside the image for the taps on both
// sides. The source must not be the image being written, because the taps reach beyond the 3 x 3
// block.
void EnhanceInnerBlock(const std::uint8_t *block, const Tap *taps, std::uint8_t *out) {
    // The tap weights of both directions sum to -256, so the differences to the
    // centre come out as the weighted sum plus 256 times the centre. Positive and
    // negative terms are summed apart in 21-bit lanes (each stays below 2^18).
    for (int r = 0; r < 3; ++r) {
        const std::uint8_t *row = block + r * kImageWidth;
        // Starts each lane at 256 * (centre + 127). On a flat area of grey 200 with the first row
        // of bank 0, positive ends at 83712 + 352 * 200 = 154112 and negative at 608 * 200 =
        // 121600; the difference 32512 is 127 * 256, hence mid-grey.
        std::uint64_t positive = 256 * (RowLanes21(row) + RowLanes21(kMidGrey));
        std::uint64_t negative = 0;
        for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
            // Adding a tap and its mirror first lets one multiplication serve six pixels; a lane
            // of the pair is at most 510.
            const std::uint64_t pair = RowLanes21(row + taps[t].offset) + RowLanes21(row - taps[t].offset);
            const int weight = taps[t].weight;
            // A negative product inside the packed word would borrow from the neighbouring lane,
            // so only magnitudes are accumulated.
            if (weight >= 0)
                positive += static_cast<std::uint64_t>(weight) * pair;
            else
                negative += static_cast<std::uint64_t>(-weight) * pair;
        }
        // The subtraction is done on unpacked ints, where a negative result is valid and is
        // clipped to 0 by Enhanced.
        for (int c = 0; c < 3; ++c)
            out[r * kImageWidth + c] = static_cast<std::uint8_t>(Enhanced(Lane21(positive, c) - Lane21(negative, c)));
    }
}

// Computes the same filter pixel by pixel. A tap outside the image is left out, which equals
// giving it the centre's grey, so no renormalising is needed and flat areas still give 127.
void EnhanceBorderBlock(const std::uint8_t *pixels, int i, int j, const Tap *taps, std::uint8_t *out) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Blocks start one pixel in: grid point (0, 0) covers x and y from 1 to 3.
            const int x = 3 * i + 1 + c, y = 3 * j + 1 + r;
            const std::uint8_t *p = pixels + y * kImageWidth + x;
            int sum = 256 * 127;
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t)
                for (int sign : {1, -1}) {
                    // The test uses coordinates, not the offset: a tap past the right edge would
                    // otherwise land on a pixel of the next row. The two sides are tested
                    // separately, as one may be inside alone.
                    if (!IsInsideImage(x + sign * taps[t].dx, y + sign * taps[t].dy)) continue;
                    sum += taps[t].weight * (p[sign * taps[t].offset] - p[0]);
                }
            out[r * kImageWidth + c] = static_cast<std::uint8_t>(Enhanced(sum));
        }
    }
}

}  // namespace

// Filters the image in place from a private copy. If the copy cannot be allocated, the image is
// left as it was.
int SmoothRidgeB(Image image, ConstGridMap directions, ConstGridMap ridgeDistance) {
    const EnhancementKernelTable &kernels = *ConstantTables().enhancementKernels;
    WorkBuffer<std::uint8_t> source(kImageSize);
    if (!source) return kNoMemory;
    // Taps reach up to five pixels and blocks are three wide, so reading from the image itself
    // would mix in neighbours that are already enhanced.
    std::copy(image.begin(), image.end(), source.data());
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i) {
            const int index = j * kGridColumns + i;
            const int v = ridgeDistance[index];
            // An unknown ridge distance offers no basis for choosing a bank, so the block keeps
            // its grey values.
            if (v == 0) continue;
            // The mask removes the flag bits kept beside the orientation. Distance 60 gives (60 -
            // 17) / 32 = bank 1, and orientation 31 gives 32 / 3 = row 10, the 45 degree kernel.
            const Tap *taps = kernels.taps[BankOf(v)][kernels.rowOfOrientation[directions[index] & kOrientationMask]];
            std::uint8_t *out = image.data() + BlockOrigin(i, j);
            // Both functions give the same result for a block whose taps are all inside; the split
            // only spares inner blocks the bounds tests.
            if (IsInnerGridPoint(i, j))
                EnhanceInnerBlock(source.data() + BlockOrigin(i, j), taps, out);
            else
                EnhanceBorderBlock(source.data(), i, j, taps, out);
        }
    return 0;
}

}  // namespace ridgematch
