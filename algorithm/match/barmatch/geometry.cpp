#include "match/barmatch/geometry.h"

#include "record/memory.h"

namespace ridgematch::barmatch {

int GetProperBarOfQuery(const tagST_MPSetA &minutiae, PairDirections &directions, int *count,
                        std::span<tagST_PairBar, kMaxQueryBars> bars) {
    *count = 0;
    WorkBuffer<tagST_PairBar> generated(kMaxBars, Uninitialised{});
    if (!generated) return 0;
    const int segments = CreateLBarArrFromMinutiae(minutiae, directions, generated.span().first<kMaxBars>());
    // Counting sort by length: each length's block ends at its cumulative count and
    // is filled from the end, so equal lengths come out in reverse generation order.
    int blockEnd[kMaxBarLength + 1] = {};
    for (int i = 0; i < segments; ++i) ++blockEnd[generated[i].length];
    for (int length = kMinBarLength + 1; length <= kMaxBarLength; ++length) blockEnd[length] += blockEnd[length - 1];
    for (int i = 0; i < segments; ++i) {
        const int p = --blockEnd[generated[i].length];
        bars[2 * p] = generated[i];
        bars[2 * p + 1] = Reversed(generated[i]);
    }
    *count = 2 * segments;
    return *count;
}

int GetProperBarOfTemple(const tagST_MPSetA &minutiae, PairDirections &directions, int *count,
                         std::span<tagST_PairBar, kMaxBars> bars) {
    *count = CreateLBarArrFromMinutiae(minutiae, directions, bars);
    return *count > 0 ? 1 : 0;
}

int GetSortedPairBars(tagST_QueryGeoInfo &query, int tolerance) {
    // The bars are sorted by length, so every cell is, and its bars of one length
    // step are one stretch of it.
    constexpr int kSteps = LengthMarks::kMarks - 1;
    BuildCellIndex<kSteps>(
        query.Bars(), tolerance,
        [](const tagST_PairBar &bar) { return (bar.length - kMinBarLength) / LengthMarks::kStep; }, query.cells,
        query.marks.at);
    return 1;
}

int MakeQueryGeoInfo(tagST_QueryGeoInfo &query) {
    int x, y;
    if (!GetCenterOfMinutiae(query.minutiae, &x, &y)) return 0;
    query.centreX = x;
    query.centreY = y;
    int count;
    if (GetProperBarOfQuery(query.minutiae, query.directions, &count, query.bars) == 0) return 0;
    query.barCount = count;
    return GetSortedPairBars(query, kQueryCellTolerance);
}

int MakeTempleGeoInfo(tagST_TempleGeoInfo &templ) {
    int x, y;
    if (!GetCenterOfMinutiae(templ.minutiae, &x, &y)) return 0;
    templ.centreX = x;
    templ.centreY = y;
    int count;
    const int found = GetProperBarOfTemple(templ.minutiae, templ.directions, &count, templ.bars);
    templ.barCount = count;
    return found;
}

}  // namespace ridgematch::barmatch
