// The prepared form of the two prints: the query's bars in both directions,
// sorted by length and indexed by cell; the template's bars in one direction.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "match/barmatch/bars.h"
#include "match/cell_index.h"
#include "match/minutia_set.h"

namespace ridgematch::barmatch {

inline constexpr int kMaxQueryBars = 2 * kMaxBars;
inline constexpr int kQueryCellTolerance = 11;

// Where the bars of each cell, listed by ascending length, reach a length: the
// partners of a template bar (lengths within 13 of its own) lie between two marks.
struct LengthMarks {
    static constexpr int kStep = 16;
    static constexpr int kMarks = (kMaxBarLength - kMinBarLength) / kStep + 2;  // the last: the cell's end

    // Index position of the first bar of the cell at least kMinBarLength + kStep * m long.
    std::uint16_t at[kCellCount][kMarks];

    // Positions that enclose the bars of the cell from `shortest` to `longest` long.
    int Before(int cell, int shortest) const { return at[cell][std::max(0, shortest - kMinBarLength) / kStep]; }
    int After(int cell, int longest) const {
        return at[cell][std::min((std::max(0, longest - kMinBarLength) / kStep) + 1, kMarks - 1)];
    }
};

struct tagST_QueryGeoInfo {
    tagST_MPSetA minutiae;
    PairDirections directions;
    tagST_PairBar bars[kMaxQueryBars];  // entries 2k and 2k+1: one segment, both ways
    CellIndex<4 * kMaxQueryBars> cells;
    LengthMarks marks;
    std::int32_t barCount;  // directed bars
    std::int32_t centreX;
    std::int32_t centreY;

    std::span<const tagST_PairBar> Bars() const { return {bars, static_cast<std::size_t>(barCount)}; }
};

struct tagST_TempleGeoInfo {
    tagST_MPSetA minutiae;
    PairDirections directions;  // of the minutiae as decoded, before any rotation
    tagST_PairBar bars[kMaxBars];
    std::int32_t barCount;
    std::int32_t centreX;
    std::int32_t centreY;

    std::span<tagST_PairBar> Bars() { return {bars, static_cast<std::size_t>(barCount)}; }
    std::span<const tagST_PairBar> Bars() const { return {bars, static_cast<std::size_t>(barCount)}; }
};

// Bars of the query, sorted by length (equal lengths in reverse generation
// order), each followed by its reverse; the pair directions measured on the way.
// Returns the directed count (0 if none).
int GetProperBarOfQuery(const tagST_MPSetA &minutiae, PairDirections &directions, int *count,
                        std::span<tagST_PairBar, kMaxQueryBars> bars);

// Bars of the template in generation order, the pair directions measured on the
// way; 1 if there is at least one.
int GetProperBarOfTemple(const tagST_MPSetA &minutiae, PairDirections &directions, int *count,
                         std::span<tagST_PairBar, kMaxBars> bars);

// Builds the query's cell index with the given angle tolerance. Returns 1.
int GetSortedPairBars(tagST_QueryGeoInfo &query, int tolerance);

// Prepare a geometry whose minutia set is filled (pair directions, bars, and for
// the query its cell index): nonzero on success, 0 when the set or its bars are
// empty.
int MakeQueryGeoInfo(tagST_QueryGeoInfo &query);
int MakeTempleGeoInfo(tagST_TempleGeoInfo &templ);

}  // namespace ridgematch::barmatch
