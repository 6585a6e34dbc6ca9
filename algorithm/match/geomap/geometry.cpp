#include "match/geomap/geometry.h"

#include <cstring>

#include "match/angles.h"
#include "match/match_tables.h"
#include "match/sector_neighbours.h"
#include "math/arctangent.h"

namespace ridgematch::geomap {
namespace {

constexpr int kBarSectors = 9;
constexpr std::uint32_t kMinSquared = 400;
constexpr std::uint32_t kMaxBarSquared = 32400;
constexpr std::uint32_t kMaxNeighbourSquared = 17688;

constexpr int BarSector(int rel) { return rel * kBarSectors / 256; }
constexpr int NeighbourSector(int rel) { return rel / 32; }

// Keeps the nearer neighbour of i (400..17688 squared away) in its 32-step
// sector; of two equally near, the earlier.
void OfferNeighbour(PrintGeometry &print, int i, int j) {
    const std::uint32_t squared = print.squared[i][j];
    Neighbour &slot = print.neighbours[i][NeighbourSector(print.rel[i][j])];
    if (slot.length != 0 && print.squared[i][slot.index] <= squared) return;
    slot = {static_cast<std::uint16_t>(j), print.length[i][j], print.rel[i][j], print.rel[j][i]};
}

// Distances and relative angles of every pair; offers each pair to the bar
// sectors and the neighbour table of both of its minutiae.
void MakeBars(PrintGeometry &print, SectorNeighbours<kBarSectors> &nearest) {
    std::memset(print.neighbours, 0, sizeof print.neighbours);
    const tagST_MPointA *points = print.minutiae.points;
    const int count = print.minutiae.count;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            const int dx = points[j].x - points[i].x, dy = points[j].y - points[i].y;
            const auto squared = static_cast<std::uint32_t>(dx * dx + dy * dy);
            const int forward = Calc_ATan_256A(dx, dy);
            // The reverse direction, as the arctangent of (-dx, -dy) gives it.
            const int backward = squared == 0 ? forward : (forward + 128) & 255;
            print.squared[i][j] = print.squared[j][i] = squared;
            print.length[i][j] = print.length[j][i] = static_cast<std::uint16_t>(FloorSqrt(squared));
            print.rel[i][j] = static_cast<std::uint8_t>(AngleDiff(forward, points[i].direction));
            print.rel[j][i] = static_cast<std::uint8_t>(AngleDiff(backward, points[j].direction));
            if (squared < kMinSquared || squared > kMaxBarSquared) continue;
            if (squared <= kMaxNeighbourSquared) {
                OfferNeighbour(print, i, j);
                OfferNeighbour(print, j, i);
            }
            nearest.Offer(i, BarSector(print.rel[i][j]), j, forward, static_cast<int>(squared));
            nearest.Offer(j, BarSector(print.rel[j][i]), i, backward, static_cast<int>(squared));
        }
    }
}

// Emits each chosen segment once, in minutia and sector order, up to 700:
// emit(bar) per segment.
template <class Emit>
bool CollectBars(PrintGeometry &print, Emit emit) {
    SectorNeighbours<kBarSectors> nearest(print.minutiae.count);
    if (!nearest.Ready()) return false;
    MakeBars(print, nearest);
    int segments = 0;
    auto reverseSector = [&](int owner, const auto &slot) { return BarSector(print.rel[slot.neighbour][owner]); };
    nearest.CollectSegments(print.minutiae.count, reverseSector, [&](int i, const auto &slot) {
        const int j = slot.neighbour;
        emit(Bar{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j), print.length[i][j], print.rel[i][j],
                 print.rel[j][i]});
        return ++segments < kMaxSegments;
    });
    return true;
}

}  // namespace

int AnaQueryDataA(tagST_QueryGeoInfo &query) {
    query.barCount = 0;
    const bool made = CollectBars(query, [&](const Bar &bar) {
        query.bars[query.barCount++] = bar;
        query.bars[query.barCount++] = {bar.second, bar.first, bar.length, bar.secondRel, bar.firstRel};
    });
    if (!made || query.barCount == 0) return 0;
    BuildCellIndex(query.Bars(), kQueryCellTolerance, query.cells);
    return query.barCount;
}

int AnaTempleDataA(tagST_TempleGeoInfo &templ) {
    templ.barCount = 0;
    const bool made = CollectBars(templ, [&](const Bar &bar) { templ.bars[templ.barCount++] = bar; });
    return made ? templ.barCount : 0;
}

}  // namespace ridgematch::geomap
