/*
 * Scores two compressed minutiae records by their geometry: the stages build correspondences,
 * gather them into groups, and normalise the best group's raw value by both minutia counts. Low
 * scores are then refined and middling ones matched more deeply. The stages share one work block
 * and one scratch, and later ones read what earlier ones left there, so their order is fixed.
 */
#include "match/geomap/final_score.h"

#include <cmath>

#include "match/geomap/geometry.h"
#include "match/geomap/groups.h"
#include "match/geomap/map_work.h"
#include "match/geomap/refinement.h"
#include "match/geomap/score.h"
#include "match/minutia_set.h"
#include "record/memory.h"

namespace ridgematch::geomap {
namespace {

// These bounds apply to normalised scores, not raw values. A first score of 650 is refined; if
// that gives 599 deep matching may follow, if 600 it does not.
constexpr int kRefineBelow = 700;
constexpr int kDeepFrom = 100;
constexpr int kDeepTo = 599;

// The stages up to the groups; the raw value of the best group, or -1 when
// some stage found nothing.
int BestGroupRaw(GeoMapWork &work, const PrintDirections &directions, GroupScratch &scratch, const GeoMapTables &tables,
                 FinalScoreTrace &trace) {
    if (AnaQueryDataA(work.query, directions.query) == 0 || AnaTempleDataA(work.templ, directions.templ) == 0)
        return -1;
    trace.candidates = BuildMap(work);
    if (trace.candidates == 0 || BuildMapA(work) <= 0) return -1;
    trace.correspondences = AllignA(work);
    if (trace.correspondences == 0) return -1;
    const auto list = work.correspondences.Entries();
    // Must come before AllignB, which takes the list's length from the matrices and only sets
    // adjacency bits, relying on them being cleared here. BuildIdx then reads the adjacency and
    // conflicts AllignB wrote.
    if (!scratch.matrices.Prepare(trace.correspondences)) return -1;
    AllignB(work.query, work.templ, list, scratch.matrices, tables);
    BuildIdx(scratch.matrices);
    HeldGroups held;
    const bool searched = ForEachGroup(
        scratch.matrices, list, scratch.search,
        [&](double score, std::span<const std::uint16_t> members) { held.Offer(score, list, members, work.groups); });
    if (!searched) return -1;
    // Holding no group gives 0, not -1, so the caller carries on to normalising and possible
    // refinement.
    return held.count > 0 ? RawScore(held.scores[0]) : 0;
}

}  // namespace

int FinalScoreB(const std::uint8_t *query, const std::uint8_t *templ, const GeoMapTables &tables,
                FinalScoreTrace *trace) {
    if (trace) *trace = {};
    tagST_MPSetA sets[2];
    WorkBuffer<PairDirections> measured(2, Uninitialised{});
    if (!measured || DecompressFeature(query, &sets[0]) != 0 || DecompressFeature(templ, &sets[1]) != 0) return 0;
    MeasurePairDirections(sets[0], measured[0]);
    MeasurePairDirections(sets[1], measured[1]);
    // The directions are passed as references into the measured buffer, which lives until this
    // call returns.
    return FinalScoreB(query, templ, {measured[0], measured[1]}, tables, trace);
}

int FinalScoreB(const std::uint8_t *query, const std::uint8_t *templ, const PrintDirections &directions,
                const GeoMapTables &tables, FinalScoreTrace *trace) {
    FinalScoreTrace local;
    FinalScoreTrace &seen = trace ? *trace : local;
    seen = {};
    WorkBuffer<GeoMapWork> block(1, Uninitialised{});
    if (!block) return 0;
    GeoMapWork &work = block[0];
    // The block is allocated uninitialised, so the group counts are emptied before groups are
    // offered and groups[0] is tested below.
    for (tagST_HISTMAP &group : work.groups) group.count = 0;
    if (DecompressFeature(query, &work.query.minutiae) != 0 || DecompressFeature(templ, &work.templ.minutiae) != 0)
        return 0;
    GroupScratch scratch;
    int raw = BestGroupRaw(work, directions, scratch, tables, seen);
    if (raw < 0) return 0;
    seen.groupRaw = raw;
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    int s2 = NormaliseRaw(raw, templateCount, queryCount);
    if (s2 < kRefineBelow) {
        raw = MainMatch(work, scratch, tables, raw);
        s2 = NormaliseRaw(raw, templateCount, queryCount);
    }
    // Recorded before deep matching, whose raw value the trace does not keep.
    seen.refinedRaw = raw;
    if (s2 >= kDeepFrom && s2 <= kDeepTo && work.groups[0].count > 1) {
        seen.deepMatched = true;
        s2 = NormaliseRaw(DeepMatch(work, scratch, tables), templateCount, queryCount);
    }
    return s2;
}

// For 501 and 302 the sum is 300.6 + 120.8 = 421.4, giving 421.
int BlendScores(int stageTwo, int stageOne) { return static_cast<int>(std::trunc(0.6 * stageTwo + 0.4 * stageOne)); }

}  // namespace ridgematch::geomap
