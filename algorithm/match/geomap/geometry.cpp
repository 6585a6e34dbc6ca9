#include "match/geomap/geometry.h"

#include "match/angles.h"
#include "match/match_tables.h"
#include "match/sector_neighbours.h"

namespace ridgematch::geomap {
namespace {

constexpr int kBarSectors = 9;
constexpr std::uint32_t kMinSquared = 400;
constexpr std::uint32_t kMaxBarSquared = 32400;
constexpr std::uint32_t kMaxNeighbourSquared = 17688;

constexpr int BarSector(int rel) { return rel * kBarSectors / 256; }
constexpr int NeighbourSector(int rel) { return rel / 32; }

// Distances and relative angles of every pair; offers each pair to the bar
// sectors and the neighbour sectors of both of its minutiae (the neighbour
// table keeps neighbours 400..17688 squared away).
void MakeBars(PrintGeometry &print, const PairDirections &directions, SectorNeighbours<kBarSectors> &nearest,
              SectorNeighbours<kNeighbourSectors> &neighbours) {
    const tagST_MPointA *points = print.minutiae.points;
    const int count = print.minutiae.count;
    for (int i = 0; i < count; ++i) {
        print.pairs[i][i] = {};
        for (int j = i + 1; j < count; ++j) {
            const int dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
            const auto squared = static_cast<std::uint32_t>(dx * dx + dy * dy);
            const int forward = directions.forward[i][j];
            // The reverse direction, as the arctangent of (-dx, -dy) gives it.
            const int backward = squared == 0 ? forward : (forward + 128) & 255;
            const int relForward = AngleDiff(forward, points[i].direction);
            const int relBackward = AngleDiff(backward, points[j].direction);
            const auto length = static_cast<std::uint16_t>(FloorSqrt(squared));
            print.pairs[i][j] = {length, static_cast<std::uint8_t>(relForward), static_cast<std::uint8_t>(relBackward)};
            print.pairs[j][i] = {length, static_cast<std::uint8_t>(relBackward), static_cast<std::uint8_t>(relForward)};
            if (squared < kMinSquared || squared > kMaxBarSquared) continue;
            const int near = static_cast<int>(squared);
            if (squared <= kMaxNeighbourSquared) {
                neighbours.Offer(i, NeighbourSector(relForward), j, forward, near);
                neighbours.Offer(j, NeighbourSector(relBackward), i, backward, near);
            }
            nearest.Offer(i, BarSector(relForward), j, forward, near);
            nearest.Offer(j, BarSector(relBackward), i, backward, near);
        }
    }
    for (int i = 0; i < count; ++i) {
        NeighbourLanes &lanes = print.neighbours[i];
        for (int sector = 0; sector < kNeighbourSectors; ++sector) {
            const int j = neighbours.NeighbourIn(i, sector);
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
    SectorNeighbours<kBarSectors> nearest(print.minutiae.count);
    SectorNeighbours<kNeighbourSectors> neighbours(print.minutiae.count);
    if (!nearest.Ready() || !neighbours.Ready()) return false;
    MakeBars(print, directions, nearest, neighbours);
    int segments = 0;
    auto reverseSector = [&](int owner, const auto &slot) { return BarSector(print.pairs[owner][slot.neighbour].relBack); };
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
