/*
 * Moves the template onto the query in place and scores the fit. The template is turned first,
 * since the translation vote compares positions that must already share one orientation.
 * MakeAllBarPairs has to run beforehand: GetMatedBars reuses the candidates it recorded.
 */
#include "match/barmatch/alignment.h"

#include "match/barmatch/bar_pairing.h"

namespace ridgematch::barmatch {
namespace {

void ShiftTemplate(tagST_TempleGeoInfo &templ, int dx, int dy) {
    for (int i = 0; i < templ.minutiae.count; ++i) {
        templ.minutiae.points[i].x = static_cast<std::int16_t>(templ.minutiae.points[i].x + dx);
        templ.minutiae.points[i].y = static_cast<std::int16_t>(templ.minutiae.points[i].y + dy);
    }
}

}  // namespace

int GetAlignmentB(tagST_MatchInfoA &info, std::span<std::int32_t, 2 * kShiftBins> histogram, tagST_MATCH_RESULT &result,
                  int detail) {
    RotateTempleInfo(info, result.rotation);
    const auto xHistogram = histogram.first<kShiftBins>();
    const auto yHistogram = histogram.last<kShiftBins>();
    int minX, maxX, minY, maxY;
    // Without a translation the template stays rotated and both result bins keep their old values.
    if (Calc_Move_Similarity(info, &minX, &maxX, &minY, &maxY, xHistogram, yHistogram) <= 0) return 0;
    result.xBin = EstimateMoveVector(xHistogram, minX, maxX, kShiftBins / 2);
    result.yBin = EstimateMoveVector(yHistogram, minY, maxY, kShiftBins / 2);
    // Bins count from 768 as no shift, so bin 773 moves the template by +5.
    ShiftTemplate(info.templ, result.xBin - kShiftBins / 2, result.yBin - kShiftBins / 2);
    int count;
    return GetMatedBars(info, info.aligned, &count, result, detail);
}

}  // namespace ridgematch::barmatch
