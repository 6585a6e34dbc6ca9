// Helpers of the block-wise ridge filters, which compute every 3 x 3 block of
// grid point (i, j) (columns 3i+1..3i+3, rows 3j+1..3j+3) from a copy of the image
// as it was before the filter, with kernels that reach at most 5 pixels.
#pragma once

#include <cstdint>
#include <cstring>

#include "extract/image_geometry.h"

namespace ridgematch {

// Grid points whose kernels stay inside the image for every pixel of the block.
inline bool IsInnerGridPoint(int i, int j) { return i >= 2 && i <= 81 && j >= 2 && j <= 116; }

inline bool IsInsideImage(int x, int y) { return x >= 0 && x < kImageWidth && y >= 0 && y < kImageHeight; }

// Top-left pixel of a grid point's block.
inline int BlockOrigin(int i, int j) { return (3 * j + 1) * kImageWidth + 3 * i + 1; }

// Four horizontally adjacent pixels of a 16-bit image in the 16-bit lanes of one
// word, so that a weighted sum runs over a block row at once (the fourth lane is
// computed and dropped). Every lane's sum must stay below 65536.
struct FourPixelWord {
    static std::uint64_t Load(const std::uint16_t *p) {
        std::uint64_t lanes;
        std::memcpy(&lanes, p, sizeof lanes);
        return lanes;
    }
    static void Store(std::uint64_t lanes, std::uint16_t (&values)[4]) { std::memcpy(values, &lanes, sizeof lanes); }
};

// Three horizontally adjacent pixels in 21-bit lanes (lane c at bit 21 * c), for
// sums up to 2^21.
inline std::uint64_t RowLanes21(const std::uint8_t *p) {
    return std::uint64_t{p[0]} | (std::uint64_t{p[1]} << 21) | (std::uint64_t{p[2]} << 42);
}

inline int Lane21(std::uint64_t lanes, int c) { return static_cast<int>((lanes >> (21 * c)) & ((1 << 21) - 1)); }

}  // namespace ridgematch
