// Where the 64 subbands of the WSQ decomposition lie in the coefficient plane, and
// which regions the transform splits to produce them.
#pragma once

#include <array>
#include <optional>

namespace ridgematch::wsq {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;

    int area() const { return width * height; }
};

// A region split into four quadrants by one horizontal and one vertical filtering.
// An inverted axis stores its high-pass half first.
struct SplitRegion {
    Rect rect;
    bool invertRows = false;
    bool invertColumns = false;
};

inline constexpr int kSplitCount = 20;
inline constexpr int kSubbandCount = 64;
inline constexpr int kCodedSubbandCount = 60;  // 60..63, the finest diagonal quarter, are never sent

struct SubbandLayout {
    std::array<SplitRegion, kSplitCount> splits;  // every parent before its children
    std::array<Rect, kSubbandCount> subbands;
};

// The layout of a width x height image, or nothing when the image is too small for
// every split region to keep at least two samples on each axis.
std::optional<SubbandLayout> MakeSubbandLayout(int width, int height);

}  // namespace ridgematch::wsq
