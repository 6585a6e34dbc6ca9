/*
 * Transforms a plane in place, one split region at a time. Each region after the first is a
 * quadrant of an earlier region's output, so the plane itself carries the data from split to split
 * and the order of layout.splits matters. One LineFilter, built from the bank, serves a whole
 * call.
 */
#include "wsq/wavelet_transform.h"

namespace ridgematch::wsq {
namespace {

enum class Direction { kAnalyse, kSynthesise };

void FilterRows(Plane &plane, const SplitRegion &region, LineFilter &filter, Direction direction) {
    const Rect &r = region.rect;
    for (int y = r.y; y < r.y + r.height; ++y) {
        float *line = plane.row(y) + r.x;
        const auto count = static_cast<std::size_t>(r.width);
        if (direction == Direction::kAnalyse)
            filter.Analyse(line, count, region.invertRows);
        else
            filter.Synthesise(line, count, region.invertRows);
    }
}

// The columns go to the filter as one block, with plane.width as the step between rows, since a
// region can be narrower than the plane.
void FilterColumns(Plane &plane, const SplitRegion &region, LineFilter &filter, Direction direction) {
    const Rect &r = region.rect;
    float *block = plane.row(r.y) + r.x;
    const auto width = static_cast<std::size_t>(r.width), count = static_cast<std::size_t>(r.height);
    if (direction == Direction::kAnalyse)
        filter.AnalyseColumns(block, width, count, plane.width, region.invertColumns);
    else
        filter.SynthesiseColumns(block, width, count, plane.width, region.invertColumns);
}

}  // namespace

void Decompose(Plane &plane, const SubbandLayout &layout, const FilterBank &bank) {
    LineFilter filter(bank);
    for (const SplitRegion &region : layout.splits) {
        FilterRows(plane, region, filter, Direction::kAnalyse);
        FilterColumns(plane, region, filter, Direction::kAnalyse);
    }
}

void Reconstruct(Plane &plane, const SubbandLayout &layout, const FilterBank &bank) {
    LineFilter filter(bank);
    // Region 19 is the top-left quadrant of 15, so 15 can be synthesised only after 19 has
    // restored that quadrant.
    for (auto region = layout.splits.rbegin(); region != layout.splits.rend(); ++region) {
        FilterColumns(plane, *region, filter, Direction::kSynthesise);
        FilterRows(plane, *region, filter, Direction::kSynthesise);
    }
}

}  // namespace ridgematch::wsq
