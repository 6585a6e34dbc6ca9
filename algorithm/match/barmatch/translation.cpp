/*
 * Finds the shift between two prints along each axis separately. Bar pairs made without alignment
 * vote with their similarity into an x and a y histogram, and the bins they touched bound the
 * later search for the strongest window. Absolute angles and coordinates are compared, so the
 * template must already be turned to match the query.
 */
#include <algorithm>
#include <cstdlib>

#include "match/angles.h"
#include "match/barmatch/alignment.h"

namespace ridgematch::barmatch {
namespace {

constexpr int kHalfShift = kShiftBins / 2;  // 768
constexpr int kMaxShift = kHalfShift - 1;   // differences of -767..767 are voted
constexpr int kMaxAngleGap = 13;
constexpr int kWindowHalf = 5;  // an 11-bin window sum decides the shift

bool InShiftRange(int d) { return std::abs(d) <= kMaxShift; }

}  // namespace

int Calc_Move_Similarity(const tagST_MatchInfoA &info, int *minX, int *maxX, int *minY, int *maxY,
                         std::span<std::int32_t, kShiftBins> xHistogram,
                         std::span<std::int32_t, kShiftBins> yHistogram) {
    std::fill(xHistogram.begin(), xHistogram.end(), 0);
    std::fill(yHistogram.begin(), yHistogram.end(), 0);
    *minX = *minY = kShiftBins;
    *maxX = *maxY = -1;
    const tagST_MPointA *q = info.query.minutiae.points;
    const tagST_MPointA *t = info.templ.minutiae.points;
    int sum = 0;
    for (const tagST_SimilarPairs &pair : info.rotationFree.Pairs()) {
        const tagST_PairBar &qb = info.query.bars[pair.queryBar], &tb = info.templ.bars[pair.templateBar];
        if (FoldedAngleDiff(qb.angle, tb.angle) >= kMaxAngleGap) continue;
        const int dx1 = q[qb.first].x - t[tb.first].x, dy1 = q[qb.first].y - t[tb.first].y;
        const int dx2 = q[qb.second].x - t[tb.second].x, dy2 = q[qb.second].y - t[tb.second].y;
        // Both ends must be in range on both axes, which keeps the averaged bins below within
        // 1..1535.
        if (!InShiftRange(dx1) || !InShiftRange(dy1) || !InShiftRange(dx2) || !InShiftRange(dy2)) continue;
        // The shift is the mean over the two ends, rounded towards zero: 10 and 13 give 11, bin
        // 779.
        const int xBin = (dx1 + dx2) / 2 + kHalfShift, yBin = (dy1 + dy2) / 2 + kHalfShift;
        xHistogram[xBin] += pair.similarity;
        yHistogram[yBin] += pair.similarity;
        *minX = std::min(*minX, xBin), *maxX = std::max(*maxX, xBin);
        *minY = std::min(*minY, yBin), *maxY = std::max(*maxY, yBin);
        sum += pair.similarity;
    }
    return NormaliseByBarCounts(sum, info);
}

std::int16_t EstimateMoveVector(std::span<const std::int32_t, kShiftBins> histogram, int lowest, int highest,
                                int half) {
    // The limits keep the whole window inside the histogram: with half 768 the last centre is
    // 1530, whose window ends at bin 1535.
    const int lo = std::max(lowest, kWindowHalf), hi = std::min(highest, (half - 3) * 2);
    // Without votes lowest exceeds highest and the result is 0, which no search can return, as
    // winners start at 5.
    if (hi < lo) return 0;
    int winner = lo;
    std::int64_t best = -1;
    // The window slides one bin at a time: one bin enters and one leaves.
    std::int64_t sum = 0;
    for (int k = -kWindowHalf; k <= kWindowHalf; ++k) sum += histogram[lo + k];
    for (int bin = lo; bin <= hi; ++bin) {
        if (bin > lo) sum += histogram[bin + kWindowHalf] - histogram[bin - kWindowHalf - 1];
        // On equal sums the lowest bin wins.
        if (sum > best) best = sum, winner = bin;
    }
    return static_cast<std::int16_t>(winner);
}

}  // namespace ridgematch::barmatch
