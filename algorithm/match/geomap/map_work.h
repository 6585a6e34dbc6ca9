// Working data of the geometric map: candidate bar pairs, the vote and
// similarity matrices between template and query minutiae, and lists of
// minutia correspondences.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "match/geomap/geometry.h"

namespace ridgematch::geomap {

inline constexpr int kMaxCandidates = 5600;
inline constexpr int kMaxCorrespondences = 800;
inline constexpr int kHeldGroups = 4;

// A candidate pair of a query bar and a template bar.
struct tagST_RPP {
    std::uint16_t queryBar;
    std::uint16_t templateBar;
    std::int32_t similarity;
    std::int32_t shaped;  // similarity weighted by how alike the two angle errors are
};

// Matrices indexed [template minutia][query minutia].
template <class T>
using MinutiaMatrix = T[kMaxMinutiae][kMaxMinutiae];

// Only the rows and columns of the prints' minutiae are ever read.
template <class T>
void ZeroRegion(MinutiaMatrix<T> &m, int templateCount, int queryCount) {
    for (int t = 0; t < templateCount; ++t) std::fill_n(m[t], queryCount, T{});
}
template <class T>
void CopyRegion(const MinutiaMatrix<T> &from, MinutiaMatrix<T> &to, int templateCount, int queryCount) {
    for (int t = 0; t < templateCount; ++t) std::copy_n(from[t], queryCount, to[t]);
}

struct Correspondence {
    std::uint32_t templ;
    std::uint32_t query;
    std::uint32_t weight;
};

struct tagST_HISTMAP {
    std::uint32_t count;
    Correspondence entries[kMaxCorrespondences];

    std::span<const Correspondence> Entries() const { return {entries, count}; }
    void Append(const Correspondence &c) { entries[count++] = c; }
};

// The working block; FinalScoreB clears what accumulates, everything else is
// written before it is read.
struct GeoMapWork {
    tagST_QueryGeoInfo query;
    tagST_TempleGeoInfo templ;
    std::int32_t candidateCount;
    tagST_RPP candidates[kMaxCandidates];
    MinutiaMatrix<std::uint32_t> V0;  // bar votes
    std::int32_t votedCount;
    std::uint16_t voted[kMaxMinutiae * kMaxMinutiae];  // the cells of V0 that are not 0, as t * 100 + q
    MinutiaMatrix<float> M1;          // neighbourhood similarities
    MinutiaMatrix<float> M2;
    MinutiaMatrix<std::uint32_t> V2;  // votes weighted by M2 and by M1
    MinutiaMatrix<std::uint32_t> V1;
    tagST_HISTMAP correspondences;
    tagST_HISTMAP groups[kHeldGroups];  // best groups, best first
    // Scratch of the refinement.
    MinutiaMatrix<std::uint32_t> votes;  // pruned copy of V2, later the re-weighting accumulator
    MinutiaMatrix<std::uint8_t> marked;  // minutia pairs of a group
    tagST_HISTMAP rebuilt;               // a group's correspondences while it is rebuilt
    std::uint16_t bestMembers[kMaxCorrespondences];

    std::span<const tagST_RPP> Candidates() const { return {candidates, static_cast<std::size_t>(candidateCount)}; }
};

// Candidate bar pairs of the two prints, recorded in work.candidates (at most
// 5600), with their votes in V0. Returns the number of candidates.
int BuildMap(GeoMapWork &work);

// Neighbourhood similarities M1 and M2 of every voted minutia pair, then V2 and
// V1 rebuilt from the candidates. Returns the total of the V1 gains.
int BuildMapA(GeoMapWork &work);

// The strongest correspondences by V2 into work.correspondences, ordered by
// template minutia, weighted by V1. Returns their number.
int AllignA(GeoMapWork &work);

// floor((m[a] + m[b]) * weight) in single precision: the gain a candidate gives
// to the votes of its two minutia pairs.
std::uint32_t CandidateGain(const MinutiaMatrix<float> &m, const GeoMapWork &work, const tagST_RPP &c, std::int32_t weight);

}  // namespace ridgematch::geomap
