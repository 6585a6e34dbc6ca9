// Ridge enhancement: a kernel along the ridge against the pixels across it, chosen
// by orientation and by ridge distance, centred on grey 127 so that flat areas
// come out mid-grey, ridges darker and valleys brighter.
#include <algorithm>

#include "extract/block_filter.h"
#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

using Tap = EnhancementKernelTable::Tap;
using BaseRow = Tap[EnhancementKernelTable::kTaps];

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

constexpr EnhancementKernelTable MakeEnhancementKernelTable() {
    EnhancementKernelTable table{};
    for (int bank = 0; bank < EnhancementKernelTable::kBanks; ++bank) {
        auto &rows = table.taps[bank];
        for (int r = 0; r <= 10; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) rows[r][t] = kBaseRows[bank][r][t];
        // 45 to 90 degrees: reflect about the diagonal.
        for (int r = 11; r <= 20; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                const Tap &from = rows[20 - r][t];
                rows[r][t] = {from.weight, static_cast<std::int8_t>(-from.dy), static_cast<std::int8_t>(-from.dx)};
            }
        // 90 to 180 degrees: reflect about the x axis.
        for (int r = 21; r < EnhancementKernelTable::kRows; ++r)
            for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                const Tap &from = rows[40 - r][t];
                rows[r][t] = {from.weight, from.dx, static_cast<std::int8_t>(-from.dy)};
            }
    }
    for (int o = 0; o < kOrientations; ++o) table.rowOfOrientation[o] = ((o + 1) / 3) % EnhancementKernelTable::kRows;
    return table;
}

constexpr bool WeightsSumToMinus128(const EnhancementKernelTable &table) {
    for (const auto &bank : table.taps)
        for (const auto &row : bank) {
            int sum = 0;
            for (const Tap &tap : row) sum += tap.weight;
            if (sum != -128) return false;
        }
    return true;
}

// Bank by ridge distance v: 1..48 bank 0, 49..80 bank 1, 81..112 bank 2, above bank 3.
int BankOf(int v) { return std::clamp((v - 17) / 32, 0, EnhancementKernelTable::kBanks - 1); }

}  // namespace

extern constexpr EnhancementKernelTable kEnhancementKernels = MakeEnhancementKernelTable();
static_assert(WeightsSumToMinus128(kEnhancementKernels));

int SmoothRidgeB(Image image, ConstGridMap directions, ConstGridMap ridgeDistance) {
    const EnhancementKernelTable &kernels = *ConstantTables().enhancementKernels;
    const std::uint8_t *pixels = image.data();
    return FilterBlocksInPlace(image, [&](int i, int j, std::uint8_t *out) {
        const int index = j * kGridColumns + i;
        const int v = ridgeDistance[index];
        const bool inner = IsInnerGridPoint(i, j);
        const int row = kernels.rowOfOrientation[directions[index] & kOrientationMask];
        const Tap *taps = kernels.taps[BankOf(v)][row];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int x = 3 * i + 1 + c, y = 3 * j + 1 + r;
                const std::uint8_t *p = pixels + y * kImageWidth + x;
                if (v == 0) {
                    *out++ = p[0];
                    continue;
                }
                int sum = 256 * 127;
                for (int t = 0; t < EnhancementKernelTable::kTaps; ++t) {
                    const int offset = taps[t].dy * kImageWidth + taps[t].dx;
                    for (int sign : {1, -1}) {
                        if (!inner && !IsInsideImage(x + sign * taps[t].dx, y + sign * taps[t].dy)) continue;
                        sum += taps[t].weight * (p[sign * offset] - p[0]);
                    }
                }
                *out++ = static_cast<std::uint8_t>(sum < 0 ? 0 : sum >= 65536 ? 255 : sum / 256);
            }
        }
    });
}

}  // namespace ridgematch
