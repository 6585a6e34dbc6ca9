#include "match/geomap/geometry.h"

#include <array>

#include "match/angles.h"
#include "match/match_tables.h"
#include "match/sector_neighbours.h"

namespace ridgematch::geomap {
namespace {

constexpr int kBarSectors = 9;
constexpr int kMinSquared = 400;
constexpr int kMaxBarSquared = 32400;
constexpr int kMaxNeighbourSquared = 17688;

constexpr int BarSector(int rel) { return rel * kBarSectors / 256; }
constexpr int NeighbourSector(int rel) { return rel / 32; }

// The bar sectors and the neighbour sectors cut the turn into 16 pieces: every
// neighbour sector n holds a bar sector's border, n or n + 1 being the bar
// sector on either side of it, so a piece is named by the sum of its two
// sectors. A pair is offered to one piece at each end instead of to a sector of
// each kind, and both tables are merged from the pieces.
constexpr int kPieces = 2 * kNeighbourSectors;

constexpr int PieceOf(int rel) { return NeighbourSector(rel) + BarSector(rel); }
constexpr int NeighbourSectorOfPiece(int piece) { return piece / 2; }
constexpr int BarSectorOfPiece(int piece) { return (piece + 1) / 2; }

constexpr bool PiecesNameBothSectors() {
    for (int rel = 0; rel < 256; ++rel)
        if (PieceOf(rel) >= kPieces || NeighbourSectorOfPiece(PieceOf(rel)) != NeighbourSector(rel) ||
            BarSectorOfPiece(PieceOf(rel)) != BarSector(rel))
            return false;
    return true;
}
static_assert(PiecesNameBothSectors());

constexpr auto kPieceOf = [] {
    std::array<std::uint8_t, 256> pieces{};
    for (int rel = 0; rel < 256; ++rel) pieces[static_cast<std::size_t>(rel)] = static_cast<std::uint8_t>(PieceOf(rel));
    return pieces;
}();

// Distances and relative angles of every pair; offers each pair 400..32400
// squared apart to the pieces of both of its minutiae.
void MakeBars(PrintGeometry &print, const PairDirections &directions, SectorNeighbours<kPieces> &nearest) {
    const tagST_MPointA *points = print.minutiae.points;
    const int count = print.minutiae.count;
    for (int i = 0; i < count; ++i) {
        print.pairs[i][i] = {};
        // A copy of the row's minutia: the byte stores into the pair table below
        // may alias the set.
        const tagST_MPointA from = points[i];
        for (int j = i + 1; j < count; ++j) {
            const tagST_MPointA to = points[j];
            const int dx = to.x - from.x, dy = to.y - from.y;
            const int squared = dx * dx + dy * dy;
            const int forward = directions.forward[i][j];
            // The reverse direction, as the arctangent of (-dx, -dy) gives it.
            const int backward = squared == 0 ? forward : (forward + 128) & 255;
            const int relForward = AngleDiff(forward, from.direction);
            const int relBackward = AngleDiff(backward, to.direction);
            const auto length = static_cast<std::uint16_t>(FloorSqrt(static_cast<std::uint32_t>(squared)));
            print.pairs[i][j] = {length, static_cast<std::uint8_t>(relForward), static_cast<std::uint8_t>(relBackward)};
            print.pairs[j][i] = {length, static_cast<std::uint8_t>(relBackward), static_cast<std::uint8_t>(relForward)};
            if (static_cast<unsigned>(squared - kMinSquared) > kMaxBarSquared - kMinSquared) continue;
            nearest.Offer(i, kPieceOf[static_cast<std::size_t>(relForward)], j, forward, squared);
            nearest.Offer(j, kPieceOf[static_cast<std::size_t>(relBackward)], i, backward, squared);
        }
    }
}

// The neighbour table: the nearest in each neighbour sector, if at most
// 17688 squared away.
void MakeNeighbourLanes(PrintGeometry &print, const SectorNeighbours<kNeighbourSectors> &nearest) {
    for (int i = 0; i < print.minutiae.count; ++i) {
        NeighbourLanes &lanes = print.neighbours[i];
        for (int sector = 0; sector < kNeighbourSectors; ++sector) {
            const int j = nearest.NeighbourWithin(i, sector, kMaxNeighbourSquared);
            const PairShape pair = j < 0 ? PairShape{} : print.pairs[i][j];
            lanes.length[sector] = static_cast<std::int16_t>(pair.length);
            lanes.rel[sector] = pair.rel;
            lanes.neighbourRel[sector] = pair.relBack;
        }
    }
}

// Emits each chosen segment once, in minutia and sector order, up to 700:
// emit(bar) per segment.
template <class Emit>
bool CollectBars(PrintGeometry &print, const PairDirections &directions, Emit emit) {
    const int count = print.minutiae.count;
    SectorNeighbours<kPieces> pieces(count);
    if (!pieces.Ready()) return false;
    MakeBars(print, directions, pieces);
    const SectorNeighbours<kNeighbourSectors> neighbours(pieces, count, NeighbourSectorOfPiece);
    SectorNeighbours<kBarSectors> nearest(pieces, count, BarSectorOfPiece);
    if (!neighbours.Ready() || !nearest.Ready()) return false;
    MakeNeighbourLanes(print, neighbours);
    int segments = 0;
    auto reverseSector = [&](int owner, const auto &slot) {
        return BarSector(print.pairs[owner][slot.neighbour].relBack);
    };
    nearest.CollectSegments(print.minutiae.count, reverseSector, [&](int i, const auto &slot) {
        const int j = slot.neighbour;
        const PairShape &pair = print.pairs[i][j];
        emit(Bar{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), pair.length, pair.rel, pair.relBack});
        return ++segments < kMaxSegments;
    });
    return true;
}

}  // namespace

int AnaQueryDataA(tagST_QueryGeoInfo &query, const PairDirections &directions) {
    query.barCount = 0;
    const bool made = CollectBars(query, directions, [&](const Bar &bar) {
        query.bars[query.barCount++] = bar;
        query.bars[query.barCount++] = {bar.second, bar.first, bar.length, bar.secondRel, bar.firstRel};
    });
    if (!made || query.barCount == 0) return 0;
    BuildCellIndex(query.Bars(), kQueryCellTolerance, query.cells);
    return query.barCount;
}

int AnaTempleDataA(tagST_TempleGeoInfo &templ, const PairDirections &directions) {
    templ.barCount = 0;
    const bool made = CollectBars(templ, directions, [&](const Bar &bar) { templ.bars[templ.barCount++] = bar; });
    return made ? templ.barCount : 0;
}

}  // namespace ridgematch::geomap
