/*
 * Builds the template's bars, pairs them with the query's into info.rotationFree, lets those pairs
 * vote for a rotation stored in the result, and hands both on to the alignment, so each step needs
 * the one before.
 */
#include "match/barmatch/match_impl.h"

#include <array>

#include "match/barmatch/alignment.h"
#include "match/barmatch/bar_pairing.h"
#include "record/memory.h"

namespace ridgematch::barmatch {

int GetFitPosition(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail) {
    std::array<std::int32_t, kRotationBins> rotations{};
    VoteRotation(info, info.rotationFree, rotations);
    result.rotation = static_cast<std::uint16_t>(Determine_of_Rotation_AngleB(rotations));
    WorkBuffer<std::int32_t> shifts(2 * kShiftBins, Uninitialised{});  // cleared where the votes start
    // A failed allocation returns 0, which MatchImpl passes on as a score, not as its empty
    // result.
    return shifts ? GetAlignmentB(info, shifts.span().first<2 * kShiftBins>(), result, detail) : 0;
}

std::optional<int> MatchImpl(tagST_MatchInfoA &info, tagST_MATCH_RESULT &result, int detail) {
    if (!MakeTempleGeoInfo(info.templ)) return std::nullopt;
    int count;
    if (MakeAllBarPairs(info, info.rotationFree, &count) < 1) return std::nullopt;
    return GetFitPosition(info, result, detail);
}

}  // namespace ridgematch::barmatch
