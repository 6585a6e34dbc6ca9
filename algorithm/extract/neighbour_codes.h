// Neighbour codes of binary pixels: one bit per 8-neighbour, set when that
// neighbour is white (N 1, NE 2, E 4, SE 8, S 16, SW 32, W 64, NW 128). Thinning,
// line walks and the bridge check read their per-code properties from these tables.
#pragma once

#include <cstdint>

#include "extract/image_geometry.h"

namespace ridgematch {

struct NeighbourCodeTables {
    std::uint8_t deletable[256];  // thinning removes a black pixel with this code
    std::uint8_t bridge[256];     // a one-pixel-wide neck of a ridge
    std::int32_t crossings[256];  // black runs around the pixel (crossing number)
    std::int32_t stepX[256];      // step to follow a line: first black of N, E, S, W,
    std::int32_t stepY[256];      // then of NE, SE, SW, NW; (0, 0) when none is black
};

extern const NeighbourCodeTables kNeighbourCodes;

// Neighbour bits in the order of going once round the pixel, and their offsets.
inline constexpr int kRoundX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int kRoundY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Code of an interior pixel (1 <= x <= 254, 1 <= y <= 358); black is 0.
inline int NeighbourCode(const std::uint8_t *image, int x, int y) {
    const std::uint8_t *p = image + y * kImageWidth + x;
    int code = 0;
    for (int k = 0; k < 8; ++k)
        if (p[kRoundY[k] * kImageWidth + kRoundX[k]] != kBlack) code |= 1 << k;
    return code;
}

// The same code seen from a half turn (S 1, SW 2, ... SE 128).
inline constexpr int RotateHalfTurn(int code) { return ((code >> 4) | (code << 4)) & 0xFF; }

}  // namespace ridgematch
