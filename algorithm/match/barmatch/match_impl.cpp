#include "match/barmatch/match_impl.h"

#include <algorithm>
#include <array>

#include "match/barmatch/alignment.h"
#include "match/barmatch/bar_pairing.h"
#include "match/geomap/final_score.h"
#include "record/memory.h"

namespace ridgematch::barmatch {

int GetFitPosition(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail) {
    std::array<std::int32_t, kRotationBins> rotations{};
    VoteRotation(info, info.rotationFree, rotations);
    result.rotation = static_cast<std::uint16_t>(Determine_of_Rotation_AngleB(rotations));
    WorkBuffer<std::int32_t> shifts(2 * kShiftBins, Uninitialised{});  // cleared where the votes start
    const int stageOne = shifts ? GetAlignmentB(info, shifts.span().first<2 * kShiftBins>(), result, detail) : 0;
    return geomap::GetFinalScore(stageOne, info.queryRecord, info.templateRecord,
                                 {info.query.directions, info.templ.directions});
}

int MatchImpl(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail) {
    if (!MakeTempleGeoInfo(info.templ)) return 0;
    int count;
    if (MakeAllBarPairs(info, info.rotationFree, &count) < 1) return 0;
    return std::max(0, GetFitPosition(info, result, detail));
}

}  // namespace ridgematch::barmatch
