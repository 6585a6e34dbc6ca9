/*
 * Turns a minutia set into directed bars between near neighbours, and finds the set's centre. Each
 * measured pair within the length ring is offered to both of its minutiae, filed by the sector in
 * which the other one lies relative to the minutia's own direction. The collected segments then
 * become bars with their length and relative angles.
 */
#include "match/barmatch/bars.h"

#include <algorithm>
#include <cstdint>

#include "match/angles.h"
#include "match/match_tables.h"
#include "match/pair_direction.h"
#include "match/sector_neighbours.h"
#include "tables/constant_tables.h"

namespace ridgematch::barmatch {
namespace {

constexpr int kSectors = 32;  // of 8 direction steps each
constexpr int kMinSquared = kMinBarLength * kMinBarLength;
constexpr int kMaxSquared = kMaxBarLength * kMaxBarLength;

// Expects 0..255, giving 0..31: angle 206 falls in sector 25.
constexpr int SectorOf(int relativeAngle) { return relativeAngle >> 3; }

}  // namespace

int CreateLBarArrFromMinutiae(const tagST_MPSetA &minutiae, PairDirections &directions,
                              std::span<tagST_PairBar, kMaxBars> bars) {
    const int count = minutiae.count;
    if (count < 2) return 0;
    SectorNeighbours<kSectors> nearest(count);
    if (!nearest.Ready()) return 0;
    const tagST_MPointA *points = minutiae.points;
    MeasurePairDirections(minutiae, directions, [&](int i, int j, int dx, int dy, int angle) {
        // Within the ring of the bar lengths, which also keeps both offsets
        // within +-160 (in 64 bits, any two coordinates square without overflow).
        const std::int64_t squared = std::int64_t{dx} * dx + std::int64_t{dy} * dy;
        // One comparison tests both bounds: a squared length below the minimum goes negative and
        // wraps to a huge unsigned value.
        if (static_cast<std::uint64_t>(squared - kMinSquared) > kMaxSquared - kMinSquared) return;
        // The same line seen from the other end: direction 200 becomes 72.
        const int reverse = (angle + 128) & 255;
        nearest.Offer(i, SectorOf(AngleDiff(angle, points[i].direction)), j, angle, static_cast<int>(squared));
        nearest.Offer(j, SectorOf(AngleDiff(reverse, points[j].direction)), i, reverse, static_cast<int>(squared));
    });
    const std::uint8_t *roots = ConstantTables().floorSqrt->roots;
    int emitted = 0;
    auto reverseSector = [&](int, const auto &slot) {
        return SectorOf(AngleDiff(slot.angle + 128, points[slot.neighbour].direction));
    };
    // PairMutualBest takes bars 2k and 2k + 1 as the two directions of one segment, so bars must
    // keep the order in which they are emitted.
    nearest.CollectSegments(count, reverseSector, [&](int owner, const auto &slot) {
        const int second = slot.neighbour;
        // Both relative angles look along the bar from their own minutia. With angle 200, an owner
        // direction of 250 gives 206, and a second direction of 20 gives 328 - 20 = 308, wrapped
        // to 52. The ring test above bounds the index into the root table.
        bars[emitted++] = {static_cast<std::uint8_t>(owner),
                           static_cast<std::uint8_t>(second),
                           roots[slot.squared],
                           static_cast<std::uint16_t>(slot.angle),
                           static_cast<std::uint16_t>(AngleDiff(slot.angle, points[owner].direction)),
                           static_cast<std::uint16_t>(AngleDiff(slot.angle + 128, points[second].direction))};
        // False once the last place is filled, as another write would fall outside the array.
        return emitted < kMaxBars;
    });
    return emitted;
}

// Middle of the bounding box, not the mean: x values 10, 20 and 90 give 50. An empty set returns 0
// with the centre at 0, 0.
int GetCenterOfMinutiae(const tagST_MPSetA &minutiae, int *x, int *y) {
    *x = *y = 0;
    if (minutiae.count <= 0) return 0;
    const auto points = std::span(minutiae.points, static_cast<std::size_t>(minutiae.count));
    const auto [minX, maxX] = std::ranges::minmax(points, {}, &tagST_MPointA::x);
    const auto [minY, maxY] = std::ranges::minmax(points, {}, &tagST_MPointA::y);
    *x = (minX.x + maxX.x) / 2;
    *y = (minY.y + maxY.y) / 2;
    return 1;
}

}  // namespace ridgematch::barmatch
