// Pairing of template bars with query bars: before alignment on shape alone,
// after it with position checks as well.
#pragma once

#include "match/barmatch/match_info.h"
#include "match/cell_index.h"

namespace ridgematch::barmatch {

// A template bar and a query bar are candidates when their lengths differ by at
// most 13 and their first and second relative angles by at most 10 each, and
// their similarity 33 * (20 - |dA| - |dB|) + 47 * (14 - |dL|) - 165 is above 165
// (it is at most 1153).
inline constexpr BarShapeRule kBarShapeRule{.maxLengthGap = 13,
                                            .maxAngleGap = 10,
                                            .base = 33 * 20 + 47 * 14 - 165,
                                            .perLength = 47,
                                            .perAngle = 33,
                                            .above = 165};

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
