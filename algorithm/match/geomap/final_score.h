// Stage two of a comparison, the geometric map, and the blend of both stages'
// scores.
#pragma once

#include <cstdint>

#include "match/geomap/tolerance_tables.h"
#include "match/pair_direction.h"

namespace ridgematch::geomap {

// What the stage found, for tests and evaluation.
struct FinalScoreTrace {
    int candidates = 0;       // bar pairs
    int correspondences = 0;  // N
    int groupRaw = 0;         // raw value of the best group
    int refinedRaw = 0;       // after refinement
    bool deepMatched = false;
};

// The pair directions of both prints, as stage one measured them.
struct PrintDirections {
    const PairDirections &query;
    const PairDirections &templ;
};

// Stage-two score of two compressed minutiae records; 0 when either is not
// acceptable or nothing in them agrees.
int FinalScoreB(const std::uint8_t *query, const std::uint8_t *templ, const GeoMapTables &tables,
                FinalScoreTrace *trace = nullptr);

// The same with the pair directions of the decoded records already at hand.
int FinalScoreB(const std::uint8_t *query, const std::uint8_t *templ, const PrintDirections &directions,
                const GeoMapTables &tables, FinalScoreTrace *trace = nullptr);

// The blend of both stages' scores, trunc(0.6 * s2 + 0.4 * s1).
int BlendScores(int stageTwo, int stageOne);

}  // namespace ridgematch::geomap
