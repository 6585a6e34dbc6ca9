// The prepared form of a print for the geometric map: distances and relative
// angles between all its minutiae, its bars (nearest neighbours in 9 sectors),
// and a table of nearest neighbours in 8 sectors that describes the
// neighbourhood of every minutia.
#pragma once

#include <cstdint>
#include <span>

#include "match/cell_index.h"
#include "match/lanes.h"
#include "match/minutia_set.h"
#include "match/pair_direction.h"

namespace ridgematch::geomap {

inline constexpr int kMaxSegments = 700;
inline constexpr int kMaxDirectedBars = 2 * kMaxSegments;
inline constexpr int kNeighbourSectors = kLanes;
inline constexpr int kQueryCellTolerance = 12;

struct Bar {
    std::uint8_t first;
    std::uint8_t second;
    std::uint16_t length;
    std::uint16_t firstRel;   // relative angle [first][second]
    std::uint16_t secondRel;  // relative angle [second][first]
};

// The nearest neighbour of a minutia in each of its 8 sectors, a lane per
// sector, as the comparison of neighbourhoods tests them.
struct NeighbourLanes {
    Lanes16 length;        // 0: the sector is empty
    Lanes16 rel;           // relative angle at this minutia
    Lanes16 neighbourRel;  // relative angle at the neighbour
};

// Minutiae i and j of a print as the comparison of correspondences reads them,
// together in one word: it reads them for thousands of pairs.
struct PairShape {
    std::uint16_t length;  // floor of the distance
    std::uint8_t rel;      // relative angle [i][j]: direction i -> j minus direction of i
    std::uint8_t relBack;  // relative angle [j][i]
};

struct PrintGeometry {
    tagST_MPSetA minutiae;
    PairShape pairs[kMaxMinutiae][kMaxMinutiae];
    std::int32_t barCount;
    Bar bars[kMaxDirectedBars];
    NeighbourLanes neighbours[kMaxMinutiae];

    std::span<const Bar> Bars() const { return {bars, static_cast<std::size_t>(barCount)}; }
    // Direction from minutia i to minutia j.
    int DirectionTo(int i, int j) const { return (pairs[i][j].rel + minutiae.points[i].direction) & 255; }
};

// Template: bars in one direction, in generation order.
struct tagST_TempleGeoInfo : PrintGeometry {};

// Query: each bar in both directions (entries 2k and 2k+1), indexed by cell.
struct tagST_QueryGeoInfo : PrintGeometry {
    CellIndex<4 * kMaxDirectedBars> cells;
};

// Fill a geometry whose minutia set is filled (the rest of it may hold anything),
// given the set's pair directions. Return the number of directed bars (query) or
// bars (template), 0 when there are none.
int AnaQueryDataA(tagST_QueryGeoInfo &query, const PairDirections &directions);
int AnaTempleDataA(tagST_TempleGeoInfo &templ, const PairDirections &directions);

}  // namespace ridgematch::geomap
