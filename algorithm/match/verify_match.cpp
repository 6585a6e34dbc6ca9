#include "match/verify_match.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "match/barmatch/geometry.h"
#include "match/barmatch/match_impl.h"
#include "match/geomap/final_score.h"
#include "match/minutia_set.h"
#include "tables/constant_tables.h"

namespace ridgematch {

static_assert(sizeof(barmatch::tagST_MatchInfoA) <= kMatchWorkspaceSize);

namespace {

constexpr float kFullScore = 1536.0f;

}  // namespace

int CompareRecords(barmatch::tagST_MatchInfoA &info, const std::uint8_t *query, const std::uint8_t *templ,
                   barmatch::tagST_MATCH_RESULT &result) {
    result = {};
    if (!query || !templ) return 0;
    std::memcpy(info.queryRecord, query, kCompressedMinutiaeSize);
    if (DecompressFeature(info.queryRecord, &info.query.minutiae) != 0) return 0;
    if (!barmatch::MakeQueryGeoInfo(info.query)) return 0;
    std::memcpy(info.templateRecord, templ, kCompressedMinutiaeSize);
    if (DecompressFeature(info.templateRecord, &info.templ.minutiae) != 0) return 0;
    const std::optional<int> stageOne = barmatch::MatchImpl(info, result, 0);
    if (!stageOne) return 0;
    // Stage two reads the records, not the template that stage one has moved, and
    // the pair directions that stage one measured before moving it.
    const int stageTwo = geomap::FinalScoreB(info.queryRecord, info.templateRecord,
                                             {info.query.directions, info.templ.directions}, *ConstantTables().geoMap);
    return std::max(0, geomap::BlendScores(stageTwo, *stageOne));
}

float VerifyMatch(std::uint8_t *workspace, const std::uint8_t *query, const std::uint8_t *templ) {
    // Every part of the workspace is written before it is read, so it needs no
    // clearing: at a third of a megabyte that would cost more than the comparison.
    auto *info = ::new (workspace) barmatch::tagST_MatchInfoA;
    barmatch::tagST_MATCH_RESULT result;
    const int blended = CompareRecords(*info, query, templ, result);
    return std::clamp(static_cast<float>(blended) / kFullScore, 0.0f, 1.0f);
}

}  // namespace ridgematch
