#include "wsq/subband_layout.h"

namespace ridgematch::wsq {
namespace {

enum Quadrant { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// One split: the region is a quadrant of an earlier split (parent -1: the image).
struct SplitNode {
    int parent;
    Quadrant quadrant;
};

// The decomposition tree. A region's low-pass side takes the larger half of an odd
// length, and each quadrant is inverted on the axes where it holds the high-pass half.
constexpr std::array<SplitNode, kSplitCount> kSplits{{
    {-1, kTopLeft},                                                           // 0: image
    {0, kTopLeft},  {0, kTopRight},   {0, kBottomLeft},                       // 1..3
    {1, kTopRight}, {1, kBottomLeft},                                         // 4, 5
    {4, kTopLeft},  {4, kTopRight},   {4, kBottomLeft},  {4, kBottomRight},   // 6..9
    {5, kTopLeft},  {5, kTopRight},   {5, kBottomLeft},  {5, kBottomRight},   // 10..13
    {1, kTopLeft},                                                            // 14
    {14, kTopLeft}, {14, kTopRight},  {14, kBottomLeft}, {14, kBottomRight},  // 15..18
    {15, kTopLeft},                                                           // 19
}};

// Each subband is a quadrant of a split region; kUnsplitCorner stands for the
// bottom-right quadrant of the image, which is not split but still lends its
// quadrants to the unsent subbands 60..63.
constexpr int kUnsplitCorner = -1;
struct SubbandNode {
    int split;
    Quadrant quadrant;
};

constexpr std::array<SubbandNode, kSubbandCount> MakeSubbandNodes() {
    std::array<SubbandNode, kSubbandCount> nodes{};
    int next = 0;
    const auto allFour = [&](int split) {
        for (Quadrant q : {kTopLeft, kTopRight, kBottomLeft, kBottomRight}) nodes[next++] = {split, q};
    };
    allFour(19);                                                                        // 0..3
    for (Quadrant q : {kTopRight, kBottomLeft, kBottomRight}) nodes[next++] = {15, q};  // 4..6
    for (int split : {16, 17, 18, 6, 7, 8, 9, 10, 11, 12, 13}) allFour(split);          // 7..50
    nodes[next++] = {1, kBottomRight};                                                  // 51
    allFour(2);                                                                         // 52..55
    allFour(3);                                                                         // 56..59
    allFour(kUnsplitCorner);                                                            // 60..63
    return nodes;
}
constexpr std::array<SubbandNode, kSubbandCount> kSubbands = MakeSubbandNodes();

SplitRegion QuadrantOf(const SplitRegion &region, Quadrant quadrant) {
    const Rect &r = region.rect;
    const int leftWidth = region.invertRows ? r.width / 2 : (r.width + 1) / 2;
    const int topHeight = region.invertColumns ? r.height / 2 : (r.height + 1) / 2;
    const bool right = quadrant == kTopRight || quadrant == kBottomRight;
    const bool bottom = quadrant == kBottomLeft || quadrant == kBottomRight;
    return {{right ? r.x + leftWidth : r.x, bottom ? r.y + topHeight : r.y, right ? r.width - leftWidth : leftWidth,
             bottom ? r.height - topHeight : topHeight},
            right,
            bottom};
}

}  // namespace

std::optional<SubbandLayout> MakeSubbandLayout(int width, int height) {
    SubbandLayout layout;
    for (int i = 0; i < kSplitCount; ++i) {
        const SplitNode &node = kSplits[static_cast<std::size_t>(i)];
        SplitRegion &region = layout.splits[static_cast<std::size_t>(i)];
        region = node.parent < 0 ? SplitRegion{{0, 0, width, height}}
                                 : QuadrantOf(layout.splits[static_cast<std::size_t>(node.parent)], node.quadrant);
        if (region.rect.width < 2 || region.rect.height < 2) return std::nullopt;
    }
    const SplitRegion corner = QuadrantOf(layout.splits[0], kBottomRight);
    for (int k = 0; k < kSubbandCount; ++k) {
        const SubbandNode &node = kSubbands[static_cast<std::size_t>(k)];
        const SplitRegion &parent =
            node.split == kUnsplitCorner ? corner : layout.splits[static_cast<std::size_t>(node.split)];
        layout.subbands[static_cast<std::size_t>(k)] = QuadrantOf(parent, node.quadrant).rect;
    }
    return layout;
}

}  // namespace ridgematch::wsq
