// In-place filtering block by block. Each grid point's 3 x 3 block is computed
// from the image as it was before the filter: results are held back two grid rows,
// which is enough for kernels that reach at most 5 pixels.
#pragma once

#include <cstdint>

#include "extract/image_geometry.h"
#include "record/memory.h"

namespace ridgematch {

inline constexpr int kMaxKernelReach = 5;

// compute(i, j, out) writes the 9 results of block (i, j), row by row.
template <typename Compute>
int FilterBlocksInPlace(Image image, Compute compute) {
    static_assert(2 * 3 > kMaxKernelReach, "two grid rows of delay must cover the kernel reach");
    constexpr int kSlots = 3;
    constexpr int kSlotSize = 9 * kGridColumns;
    WorkBuffer<std::uint8_t> pending(kSlots * kSlotSize);
    if (!pending) return kNoMemory;
    auto flush = [&](int j) {
        const std::uint8_t *slot = pending.data() + (j % kSlots) * kSlotSize;
        for (int i = 0; i < kGridColumns; ++i)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    image[(3 * j + 1 + r) * kImageWidth + 3 * i + 1 + c] = slot[9 * i + 3 * r + c];
    };
    for (int j = 0; j < kGridRows; ++j) {
        std::uint8_t *slot = pending.data() + (j % kSlots) * kSlotSize;
        for (int i = 0; i < kGridColumns; ++i) compute(i, j, slot + 9 * i);
        if (j >= 2) flush(j - 2);
    }
    flush(kGridRows - 2);
    flush(kGridRows - 1);
    return 0;
}

// Grid points whose kernels stay inside the image for every pixel of the block.
inline bool IsInnerGridPoint(int i, int j) { return i >= 2 && i <= 81 && j >= 2 && j <= 116; }

inline bool IsInsideImage(int x, int y) { return x >= 0 && x < kImageWidth && y >= 0 && y < kImageHeight; }

}  // namespace ridgematch
