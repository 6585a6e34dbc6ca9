// Pairing of template bars with query bars: before alignment on shape alone,
// after it with position checks as well.
#pragma once

#include "match/angles.h"
#include "match/barmatch/match_info.h"

namespace ridgematch::barmatch {

inline constexpr int kMinBarSimilarity = 165;

// Similarity of a template bar and a query bar: above 165 (at most 1153) when they
// are candidates, else 0. dA and dB receive the signed differences of the first
// and second relative angles, template minus query.
constexpr int BarSimilarity(const tagST_PairBar &t, const tagST_PairBar &q, int *dA, int *dB) {
    const int dL = t.length > q.length ? t.length - q.length : q.length - t.length;
    const int a = SignedAngleDiff(t.firstRel, q.firstRel), b = SignedAngleDiff(t.secondRel, q.secondRel);
    *dA = a;
    *dB = b;
    const int absA = a < 0 ? -a : a, absB = b < 0 ? -b : b;
    if (dL > 13 || absA > 10 || absB > 10) return 0;
    const int sim = 33 * (20 - absA - absB) + 47 * (14 - dL) - 165;
    return sim > kMinBarSimilarity ? sim : 0;
}

// Pairs every template bar with its most similar query bar where that choice is
// mutual (list A). Returns the rotation-free score.
int MakeAllBarPairs(tagST_MatchInfoA &info, PairList &pairs, int *count);

// Pairs bars again after the template has been moved onto the query, with
// position and direction checks and a similarity weighted by shape agreement
// (list B), then keeps the consistent pairs. Returns the stage-one score.
int GetMatedBars(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int detail);

// Keeps the pairs of list B whose minutia correspondences are mutual bests in a
// vote over the first 240 pairs. Returns the stage-one score (also stored in
// the result).
int GetValidMatedPairs(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int detail);

}  // namespace ridgematch::barmatch
