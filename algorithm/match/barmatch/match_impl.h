// The comparison of two prepared prints: stage one, then the final score.
#pragma once

#include "match/barmatch/match_info.h"

namespace ridgematch::barmatch {

// Rotation estimate, alignment and the final score of both stages.
int GetFitPosition(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail);

// Compares the prepared query with the template whose minutiae are decoded into
// info.templ. Returns the blended score, never negative; 0 when the template has
// no bars or no bar pairs without alignment.
int MatchImpl(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail);

}  // namespace ridgematch::barmatch
