// The workspace of one comparison and the record of its alignment.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "match/barmatch/geometry.h"
#include "record/feature_record.h"

namespace ridgematch::barmatch {

// A query bar paired with a template bar.
struct tagST_SimilarPairs {
    std::uint16_t queryBar;
    std::uint16_t templateBar;
    std::int32_t similarity;
};

struct PairList {
    std::int32_t count;
    tagST_SimilarPairs pairs[kMaxBars];

    std::span<const tagST_SimilarPairs> Pairs() const { return {pairs, static_cast<std::size_t>(count)}; }
};

// After alignment a bar pair's similarity is weighed by how alike the errors dA
// and dB of its two relative angles are: by ShapeFactor / kShapeScale, from 1
// where they are equal down to 1/2 where they differ by 12 or more.
inline constexpr int kShapeScale = 24;
inline constexpr int kMaxShapePenalty = 12;
inline int ShapeFactor(int dA, int dB) { return kShapeScale - std::min(std::abs(dA - dB), kMaxShapePenalty); }

// A query bar similar enough in shape to a template bar, found while pairing
// without alignment and weighed again after it.
struct BarCandidate {
    std::uint16_t queryBar;
    std::uint16_t scaledWeight;  // ShapeFactor * similarity, at most kShapeScale * 1153

    constexpr int AlignedWeight() const { return scaledWeight / kShapeScale; }
};

inline constexpr int kMaxBarCandidates = 24000;

// The candidates of every template bar, one bar after the other.
struct CandidateList {
    std::int32_t count;
    bool complete;                        // false when more were found than fit
    std::uint16_t firstOf[kMaxBars + 1];  // those of template bar t are entries firstOf[t] .. firstOf[t + 1] - 1
    BarCandidate entries[kMaxBarCandidates];

    std::span<const BarCandidate> Of(int templateBar) const {
        return {entries + firstOf[templateBar], entries + firstOf[templateBar + 1]};
    }
};

// Best partner of a template bar while pairing; a similarity of 0 means none.
struct BarBest {
    std::int32_t similarity;
    std::int32_t bar;
};

// What both pairings keep of every bar while they offer candidates.
struct PairingBests {
    BarBest ofTemplate[kMaxBars];
    std::uint32_t ofQuery[kMaxQueryBars];  // weight and template bar as one key (bar_pairing.cpp)
};

// Everything one comparison needs besides short-lived blocks, in the caller's
// workspace.
struct tagST_MatchInfoA {
    tagST_QueryGeoInfo query;
    tagST_TempleGeoInfo templ;
    std::uint8_t queryRecord[kCompressedMinutiaeSize];
    std::uint8_t templateRecord[kCompressedMinutiaeSize];
    PairList rotationFree;  // list A
    PairList aligned;       // list B
    CandidateList candidates;
    PairingBests bests;
};

inline constexpr std::int16_t kNoShiftBin = 768;

struct tagST_MATCH_RESULT {
    std::int16_t score;  // stage-one score
    std::int16_t xBin;   // winning translation bins; 768 is no shift
    std::int16_t yBin;
    std::uint16_t rotation;  // 0..255
};

// Turns a summed bar similarity into a score that does not grow with the number
// of bars: queryBars directed query bars, templateBars template bars.
constexpr int NormaliseByBarCounts(int sum, int queryBars, int templateBars) {
    const int a = queryBars > 100 ? sum * 100 / queryBars : sum;
    const int b = templateBars > 50 ? sum * 50 / templateBars : sum;
    return ((a + b) * 54 + 512) / 1024;
}

constexpr int NormaliseByBarCounts(int sum, const tagST_MatchInfoA &info) {
    return NormaliseByBarCounts(sum, info.query.barCount, info.templ.barCount);
}

}  // namespace ridgematch::barmatch
