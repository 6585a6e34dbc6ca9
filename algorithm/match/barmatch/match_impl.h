// Stage one of a comparison on two prepared prints: bar pairing, rotation,
// translation and aligned pairing.
#pragma once

#include <optional>

#include "match/barmatch/match_info.h"

namespace ridgematch::barmatch {

// Rotation estimate and alignment after the pairing without alignment: the
// stage-one score.
int GetFitPosition(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail);

// Stage one of the prepared query against the template whose minutiae are
// decoded into info.templ: the stage-one score, or nothing when the comparison
// ends here with no score at all (the template has no bars, or its bars pair
// with none of the query's without alignment).
std::optional<int> MatchImpl(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail);

}  // namespace ridgematch::barmatch
