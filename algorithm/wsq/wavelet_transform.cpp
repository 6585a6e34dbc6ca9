#include "wsq/wavelet_transform.h"

namespace ridgematch::wsq {
namespace {

enum class Direction { kAnalyse, kSynthesise };

void FilterRows(Plane &plane, const SplitRegion &region, LineFilter &filter, Direction direction) {
    const Rect &r = region.rect;
    for (int y = r.y; y < r.y + r.height; ++y) {
        float *line = plane.row(y) + r.x;
        const auto count = static_cast<std::size_t>(r.width);
        if (direction == Direction::kAnalyse) filter.Analyse(line, count, 1, region.invertRows);
        else filter.Synthesise(line, count, 1, region.invertRows);
    }
}

void FilterColumns(Plane &plane, const SplitRegion &region, LineFilter &filter, Direction direction) {
    const Rect &r = region.rect;
    for (int x = r.x; x < r.x + r.width; ++x) {
        float *line = plane.row(r.y) + x;
        const auto count = static_cast<std::size_t>(r.height);
        if (direction == Direction::kAnalyse) filter.Analyse(line, count, plane.width, region.invertColumns);
        else filter.Synthesise(line, count, plane.width, region.invertColumns);
    }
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
    for (auto region = layout.splits.rbegin(); region != layout.splits.rend(); ++region) {
        FilterColumns(plane, *region, filter, Direction::kSynthesise);
        FilterRows(plane, *region, filter, Direction::kSynthesise);
    }
}

}  // namespace ridgematch::wsq
