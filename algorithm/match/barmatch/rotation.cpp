/*
 * Estimates the turn between two prints and applies it to the template in place. Bar pairs,
 * weighted by similarity, vote into a circular histogram; its densest stretch is refined to a
 * centre, and the template's points and bar angles are turned by an angle of that kind. A circle
 * has 256 steps, so sums wrap with & 255.
 */
#include <algorithm>
#include <array>

#include "match/angles.h"
#include "match/barmatch/alignment.h"
#include "match/match_tables.h"
#include "tables/constant_tables.h"

namespace ridgematch::barmatch {
namespace {

constexpr int kPeakHalfWidth = 4;     // the window sum spans 9 bins
constexpr int kCentreHalfWidth = 10;  // the peak's centre is weighed over 21 sums

// 14-bit fixed point back to an integer, halves away from zero.
constexpr int RoundFixed14(int v) { return v >= 0 ? (v + 8192) / 16384 : (v - 8192) / 16384; }

}  // namespace

void VoteRotation(const tagST_MatchInfoA &info, const PairList &pairs,
                  std::span<std::int32_t, kRotationBins> histogram) {
    const tagST_MPointA *q = info.query.minutiae.points;
    const tagST_MPointA *t = info.templ.minutiae.points;
    for (const tagST_SimilarPairs &pair : pairs.Pairs()) {
        const tagST_PairBar &qb = info.query.bars[pair.queryBar], &tb = info.templ.bars[pair.templateBar];
        // Both ends of a pair vote. Votes add to what the histogram holds, so it must come in
        // zeroed.
        histogram[AngleDiff(q[qb.first].direction, t[tb.first].direction)] += pair.similarity;
        histogram[AngleDiff(q[qb.second].direction, t[tb.second].direction)] += pair.similarity;
    }
}

int Determine_of_Rotation_AngleB(std::span<std::int32_t, kRotationBins> histogram) {
    // The votes from bin -kPeakHalfWidth - 1 on, with the circle's start repeated
    // at its end, so that the window slides without wrapping: one vote enters
    // and one leaves.
    constexpr int kLead = kPeakHalfWidth + 1;
    std::array<std::int32_t, kLead + kRotationBins + kPeakHalfWidth> votes;
    std::copy(histogram.end() - kLead, histogram.end(), votes.begin());
    std::copy(histogram.begin(), histogram.end(), votes.begin() + kLead);
    std::copy(histogram.begin(), histogram.begin() + kPeakHalfWidth, votes.begin() + kLead + kRotationBins);
    std::int32_t sum = 0;
    // votes[k] holds bin k - 5, so entries 1..9 are bins -4..4, the window around bin 0.
    for (int k = 1; k <= 2 * kPeakHalfWidth + 1; ++k) sum += votes[k];
    int peak = 0;
    std::int32_t highest = sum;
    histogram[0] = sum;
    for (int bin = 1; bin < kRotationBins; ++bin) {
        sum += votes[bin + 2 * kPeakHalfWidth + 1] - votes[bin];
        // The window sums replace the raw votes here; the slide reads the copy.
        histogram[bin] = sum;
        if (sum > highest) highest = sum, peak = bin;
    }
    const std::int32_t half = histogram[peak] / 2;
    int weight = 0, moment = 0;
    for (int position = 0; position <= 2 * kCentreHalfWidth; ++position) {
        const std::int32_t sum = histogram[(peak + position - kCentreHalfWidth) & 255];
        if (sum <= half) continue;
        // Only what rises above half the peak has weight, so the flanks' low sums do not pull the
        // centre.
        weight += sum - half;
        moment += (sum - half) * position;
    }
    if (weight == 0) return peak;
    // Position 10 is the peak itself: peak 2 with a centre at position 7 gives 2 + 7 - 10 = -1,
    // wrapped to 255.
    return (peak + (moment + weight / 2) / weight - kCentreHalfWidth) & 255;
}

void RotateTempleInfo(tagST_MatchInfoA &info, int rotation) {
    if (rotation == 0) return;
    tagST_TempleGeoInfo &templ = info.templ;
    // The relative angles stay valid, since bars and minutiae turn together.
    for (tagST_PairBar &bar : templ.Bars()) bar.angle = static_cast<std::uint16_t>((bar.angle + rotation) & 255);
    const TrigTable &trig = *ConstantTables().trig;
    const int c = trig.cosine[256 - rotation], s = trig.sine[256 - rotation];
    const int cx = templ.centreX, cy = templ.centreY;
    for (int i = 0; i < templ.minutiae.count; ++i) {
        tagST_MPointA &point = templ.minutiae.points[i];
        const int dx = point.x - cx, dy = point.y - cy;
        point.direction = static_cast<std::uint8_t>((point.direction + rotation) & 255);
        point.x = static_cast<std::int16_t>(cx + RoundFixed14(dx * c + dy * s));
        point.y = static_cast<std::int16_t>(cy + RoundFixed14(dy * c - dx * s));
    }
}

}  // namespace ridgematch::barmatch
