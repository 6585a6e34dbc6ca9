// Comparison of two compressed minutiae records: the entry of the matcher.
//
// The stages of one comparison, in the order CompareRecords runs them:
//
//   stage                        function                        file (match/)
//   decoding of both records     DecompressFeature               minutia_set.h
//   query geometry               barmatch::MakeQueryGeoInfo      barmatch/geometry.h
//   stage one, bar alignment     barmatch::MatchImpl             barmatch/match_impl.h
//     template geometry          MakeTempleGeoInfo               barmatch/geometry.h
//     pairing by shape alone     MakeAllBarPairs                 barmatch/bar_pairing.h
//                                (a score below 1 ends the comparison at 0)
//     rotation                   Determine_of_Rotation_AngleB    barmatch/alignment.h
//     translation                Calc_Move_Similarity            barmatch/alignment.h
//     pairing after alignment    GetMatedBars                    barmatch/bar_pairing.h
//     consistent pairs           GetValidMatedPairs -> s1        barmatch/bar_pairing.h
//   stage two, geometric map     geomap::FinalScoreB             geomap/final_score.h
//     geometry of both prints    AnaQueryDataA, AnaTempleDataA   geomap/geometry.h
//     candidate bar pairs        BuildMap                        geomap/map_work.h
//     neighbourhood similarity   BuildMapA                       geomap/map_work.h
//     correspondences            AllignA                         geomap/map_work.h
//     compatibility              AllignB, BuildIdx               geomap/compatibility.h
//     groups                     ForEachGroup, GetSim            geomap/groups.h
//     refinement (s2 < 700)      MainMatch                       geomap/refinement.h
//     deep re-weighting          DeepMatch -> s2                 geomap/refinement.h
//   blend                        geomap::BlendScores             geomap/final_score.h
//   similarity                   VerifyMatch: blend / 1536       verify_match.h
//
// Both stages share angles.h (arithmetic on directions), pair_direction.h
// (directions between minutiae), sector_neighbours.h (nearest neighbours by
// sector), cell_index.h (bars by the cells of their angles) and lanes.h (every
// data-parallel operation).
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/barmatch/match_info.h"

namespace ridgematch {

inline constexpr std::size_t kMatchWorkspaceSize = 329816;

// Stage one, then stage two, then their blend: the blended score (0 .. about
// 6000; 1536 is similarity 1.0), 0 when a record cannot be decoded, the query has
// no bars or stage one ends the comparison. `workspace` is prepared here;
// `result` receives stage one's score and alignment.
int CompareRecords(barmatch::tagST_MatchInfoA &workspace, const std::uint8_t *query, const std::uint8_t *templ,
                   barmatch::tagST_MATCH_RESULT &result);

// Similarity 0.0 .. 1.0 of `query` against `templ`, using the caller's workspace
// of kMatchWorkspaceSize bytes.
float VerifyMatch(std::uint8_t *workspace, const std::uint8_t *query, const std::uint8_t *templ);

}  // namespace ridgematch
