// Sizes shared by every extraction stage: the 256 x 360 image, the 84 x 119 grid
// of orientation points (one per 3 x 3 pixel block) and the grid maps.
#pragma once

#include <cstdint>
#include <span>

namespace ridgematch {

inline constexpr int kImageWidth = 256;
inline constexpr int kImageHeight = 360;
inline constexpr int kImageSize = kImageWidth * kImageHeight;

// Grid point (i, j) stands for the 5 x 5 window with top-left pixel (3i, 3j); its
// block is the centre 3 x 3 of that window, columns 3i+1..3i+3, rows 3j+1..3j+3.
inline constexpr int kGridColumns = 84;
inline constexpr int kGridRows = 119;
inline constexpr int kGridPoints = kGridColumns * kGridRows;

// Direction map byte: orientation 0..119 (1.5 degree steps) in bits 0..6, and the
// background flag in bit 7 where the ridge flow is not reliable.
inline constexpr std::uint8_t kBackgroundFlag = 0x80;
inline constexpr std::uint8_t kOrientationMask = 0x7F;
inline constexpr int kOrientations = 120;

using Image = std::span<std::uint8_t, kImageSize>;
using ConstImage = std::span<const std::uint8_t, kImageSize>;
using GridMap = std::span<std::uint8_t, kGridPoints>;
using ConstGridMap = std::span<const std::uint8_t, kGridPoints>;

// Binary images: ridges black, valleys and background white.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kWhite = 255;

// Result of a stage that could not allocate its working memory.
inline constexpr int kNoMemory = 257;

}  // namespace ridgematch
