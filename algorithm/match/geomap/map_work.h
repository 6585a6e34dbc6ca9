// Working data of the geometric map: candidate bar pairs, the votes and
// similarities of the template and query minutia pairs they name, and lists of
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
// Every pair of a template and a query minutia can be voted for.
inline constexpr int kMaxVotedCells = kMaxMinutiae * kMaxMinutiae;

// A candidate pair of a query bar and a template bar, by the voted cells of its
// two minutia pairs (the first ends of both bars, then the second ends).
struct tagST_RPP {
    std::uint16_t firstCell;
    std::uint16_t secondCell;
    std::int32_t similarity;
    std::int32_t shaped;  // similarity weighted by how alike the two angle errors are
};

// A pair of a template minutia and a query minutia that at least one candidate
// votes for.
struct VotedCell {
    std::uint8_t templ;
    std::uint8_t query;
};

// Matrices indexed [template minutia][query minutia].
template <class T>
using MinutiaMatrix = T[kMaxMinutiae][kMaxMinutiae];

// Only the rows and columns of the prints' minutiae are ever read.
template <class T>
void ZeroRegion(MinutiaMatrix<T> &m, int templateCount, int queryCount) {
    for (int t = 0; t < templateCount; ++t) std::fill_n(m[t], queryCount, T{});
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
// written before it is read. Only a few hundred of the 100 x 100 minutia pairs
// draw a vote, so the maps are kept per voted cell rather than as matrices.
struct GeoMapWork {
    tagST_QueryGeoInfo query;
    tagST_TempleGeoInfo templ;
    std::int32_t candidateCount;
    tagST_RPP candidates[kMaxCandidates];
    // 1 + the index of the voted cell of a minutia pair, 0 where nothing votes;
    // only the prints' rows and columns are filled.
    MinutiaMatrix<std::uint16_t> cellOf;
    std::int32_t votedCount;
    // In the order of their first vote; BuildMap writes each vote's cell into the
    // next free entry before it knows whether the cell is new, hence one more.
    VotedCell voted[kMaxVotedCells + 1];
    // Per voted cell.
    float M1[kMaxVotedCells];  // neighbourhood similarities
    float M2[kMaxVotedCells];
    std::uint32_t V2[kMaxVotedCells];  // votes weighted by M2 and by M1
    std::uint32_t V1[kMaxVotedCells];
    tagST_HISTMAP correspondences;
    tagST_HISTMAP groups[kHeldGroups];  // best groups, best first
    // Scratch of the refinement, per voted cell.
    std::uint32_t votes[kMaxVotedCells];  // pruned copy of V2, later the re-weighting accumulator
    std::uint8_t marked[kMaxVotedCells];  // cells of a group's members
    tagST_HISTMAP rebuilt;                // a group's correspondences while it is rebuilt
    std::uint16_t bestMembers[kMaxCorrespondences];

    std::span<const tagST_RPP> Candidates() const { return {candidates, static_cast<std::size_t>(candidateCount)}; }
    std::span<const VotedCell> Voted() const { return {voted, static_cast<std::size_t>(votedCount)}; }
    // The voted cell of a minutia pair, -1 when nothing votes for it.
    int VotedCellOf(int t, int q) const { return static_cast<int>(cellOf[t][q]) - 1; }
};

// Candidate bar pairs of the two prints, recorded in work.candidates (at most
// 5600), and the cells they vote for. Returns the number of candidates.
int BuildMap(GeoMapWork &work);

// Neighbourhood similarities M1 and M2 of every voted minutia pair, then V2 and
// V1 rebuilt from the candidates. Returns the total of the V1 gains.
int BuildMapA(GeoMapWork &work);

// The strongest correspondences by V2 into work.correspondences, ordered by
// template minutia, weighted by V1. Returns their number.
int AllignA(GeoMapWork &work);

// floor((m[a] + m[b]) * weight) in single precision, m per voted cell: the gain
// a candidate gives to the votes of its two minutia pairs.
std::uint32_t CandidateGain(const float *m, const tagST_RPP &c, std::int32_t weight);

}  // namespace ridgematch::geomap
