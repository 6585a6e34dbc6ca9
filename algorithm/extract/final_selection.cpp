// Final selection of the minutiae: directions measured again over longer walks,
// then the rules against the typical faults of thinned prints (points near the
// border or the background, clusters, facing pairs, broken margin ridges), and
// at most 100 minutiae nearest the centre.
#include <algorithm>
#include <array>

#include "extract/final_selection.h"

#include "extract/angles.h"
#include "extract/bifurcation.h"
#include "extract/line_points.h"
#include "extract/line_walk.h"
#include "extract/stages.h"
#include "math/arctangent.h"
#include "math/key_sort.h"

namespace ridgematch {
namespace {

bool Removed(const tagFCPoint &point) { return point.direction == kNoDirection240; }

int SquaredDistance(const tagFCPoint &a, const tagFCPoint &b) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

bool AnyBackground(ConstGridMap directions, int firstRow, int lastRow, int firstColumn, int lastColumn) {
    for (int j = firstRow; j <= lastRow; ++j)
        for (int i = firstColumn; i <= lastColumn; ++i)
            if (directions[j * kGridColumns + i] & kBackgroundFlag) return true;
    return false;
}

}  // namespace

void MeasureAgain(std::uint8_t *thinned, ConstGridMap directions, tagFCPoint &point) {
    const int x = point.x, y = point.y;
    // The grid range covers the blocks of the pixels 7 away on either side: x = 100 gives grid
    // columns 30 to 35, which hold pixels 91 to 108. The border tests keep the lower bounds from
    // going negative, while the upper ones need the cut: x = 247 gives 84, one past the last
    // column.
    if (x < 8 || x >= 248 || y < 8 || y > 351 ||
        AnyBackground(directions, (y - 8) / 3, std::min((y + 6) / 3, kGridRows - 1), (x - 8) / 3,
                      std::min((x + 6) / 3, kGridColumns - 1))) {
        point.direction = kNoDirection240;
        return;
    }
    int direction, finalDirection;
    if (point.kind == kEnding) {
        // An ending must manage at least 16 of 20 moves and finish at a squared distance of 90 or
        // more, so a line that curls back on itself gives no direction.
        direction = GetDirectionOfEndPointA(thinned, y, x, 16, 20, 90);
        finalDirection = GetDirectionOfEndPointC(thinned, y, x, 16, 20);
    } else {
        direction = GetDirectionOfBifurcationB(thinned, y, x, 10, 20);
        finalDirection = GetDirectionOfBifurcationC(thinned, y, x, 10, 20);
    }
    // Without a direction on the 256 scale the 240-step one is converted with rounding: 100 gives
    // (25600 + 120) / 240 = 107. The 0 is just a filler, since such a point is marked removed by
    // its direction.
    if (finalDirection == kNoDirection256)
        finalDirection = direction == kNoDirection240 ? 0 : std::min(255, (direction * 256 + 120) / 240);
    point.direction = static_cast<std::uint8_t>(direction);
    point.finalDirection = static_cast<std::uint8_t>(finalDirection);
}

void CompactCandidates(tagFCPointArr &candidates) {
    const auto end = std::remove_if(candidates.points, candidates.points + candidates.count, Removed);
    candidates.count = static_cast<std::int32_t>(end - candidates.points);
}

void RemoveClusters(tagFCPointArr &candidates) {
    std::array<bool, kMaxCandidates> crowded{};
    for (int i = 0; i < candidates.count; ++i) {
        int near = 0;
        // Marked entries are not skipped, so the list has to be compacted beforehand. A distance
        // of exactly 20 (squared 400) is not near, and a point with exactly 4 near ones stays.
        for (int k = 0; k < candidates.count; ++k)
            if (k != i && SquaredDistance(candidates.points[i], candidates.points[k]) < 400) ++near;
        crowded[i] = near > 4;
    }
    for (int i = 0; i < candidates.count; ++i)
        if (crowded[i]) candidates.points[i].direction = kNoDirection240;
}

void RemovePairs(tagFCPointArr &candidates) {
    for (int i = 0; i < candidates.count; ++i) {
        tagFCPoint &a = candidates.points[i];
        // The loop ends as soon as `a` is marked, so a point takes at most one partner with it. Of
        // three close points one can survive, and list order decides which.
        for (int k = 0; k < candidates.count && !Removed(a); ++k) {
            tagFCPoint &b = candidates.points[k];
            if (k == i || Removed(b)) continue;
            const int squared = SquaredDistance(a, b);
            // With 240 steps to the circle, 120 is opposite; up to 18 steps (27 degrees) of
            // deviation still count as facing.
            const bool facing = std::abs(CircularDifference240(a.direction, b.direction) - 120) < 19;
            // Two bifurcations at offset (3, 4) have squared distance 25 and go only if they face
            // each other; an ending and a bifurcation at that offset are beyond the limit of 20
            // and stay.
            const bool remove = a.kind == kBifurcation && b.kind == kBifurcation && squared < 36
                                    ? squared < 9 || facing
                                    : squared < 20 && facing;
            if (remove) {
                a.direction = kNoDirection240;
                b.direction = kNoDirection240;
            }
        }
    }
}

void RemoveMarginEndings(const std::uint8_t *thinned, ConstGridMap directions, tagFCPointArr &candidates) {
    std::array<int, kMaxCandidates> margin;
    int count = 0;
    for (int c = 0; c < candidates.count; ++c) {
        const tagFCPoint &p = candidates.points[c];
        if (Removed(p) || p.kind != kEnding) continue;
        // This window reaches 16 pixels each way, against 7 in MeasureAgain, so it finds endings
        // that passed the earlier test. It can also leave the grid at either end, hence the
        // clamps.
        if (AnyBackground(directions, std::max(0, (p.y - 17) / 3), std::min((p.y + 15) / 3, kGridRows - 1),
                          std::max(0, (p.x - 17) / 3), std::min((p.x + 15) / 3, kGridColumns - 1)))
            margin[count++] = c;
    }
    for (int e = 0; e < count; ++e) {
        tagFCPoint &centre = candidates.points[margin[e]];
        // Starting at 300 limits the search to partners less than about 17.3 pixels away; with
        // fewer than two in reach the ending is left alone.
        int nearest = -1, second = -1, nearestDistance = 300, secondDistance = 300;
        for (int o = 0; o < count; ++o) {
            if (o == e) continue;
            const int squared = SquaredDistance(centre, candidates.points[margin[o]]);
            if (squared < nearestDistance) {
                second = nearest;
                secondDistance = nearestDistance;
                nearest = o;
                nearestDistance = squared;
            } else if (squared < secondDistance) {
                second = o;
                secondDistance = squared;
            }
        }
        if (nearest < 0 || second < 0) continue;
        tagFCPoint &a = candidates.points[margin[nearest]];
        tagFCPoint &b = candidates.points[margin[second]];
        if (CircularDifference240(centre.direction, a.direction) >= 11 ||
            CircularDifference240(centre.direction, b.direction) >= 11)
            continue;
        const int towardA = Calc_ATan_240(centre.x, centre.y, a.x, a.y);
        const int towardB = Calc_ATan_240(centre.x, centre.y, b.x, b.y);
        // The directions to the two partners must be opposite within 10 steps (15 degrees), which
        // puts the centre ending between them.
        if (std::abs(CircularDifference240(towardA, towardB) - 120) > 10) continue;
        if (!CheckEmptyLine(thinned, centre.x, centre.y, a.x, a.y) ||
            !CheckEmptyLine(thinned, centre.x, centre.y, b.x, b.y))
            continue;
        centre.direction = a.direction = b.direction = kNoDirection240;
    }
}

namespace {

void WriteMinutia(const tagFCPoint &point, tagFCMinutia &minutia) {
    minutia.x = point.x;
    minutia.y = point.y;
    minutia.kind = point.kind;
    // The output takes the direction on the 256 scale; the 240-step one serves the rules and
    // carries the removal mark.
    minutia.direction = point.finalDirection;
}

}  // namespace

void WriteMinutiaList(const tagFCPointArr &candidates, tagFCMinutiae &minutiae) {
    const int n = candidates.count;
    std::array<bool, kMaxCandidates> kept{};
    if (n <= kMaxListedMinutiae) {
        std::fill_n(kept.begin(), n, true);
    } else {
        int minX = candidates.points[0].x, maxX = minX, minY = candidates.points[0].y, maxY = minY;
        for (int c = 1; c < n; ++c) {
            minX = std::min<int>(minX, candidates.points[c].x);
            maxX = std::max<int>(maxX, candidates.points[c].x);
            minY = std::min<int>(minY, candidates.points[c].y);
            maxY = std::max<int>(maxY, candidates.points[c].y);
        }
        const int cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        std::array<std::int32_t, kMaxCandidates> keys, positions;
        for (int c = 0; c < n; ++c) {
            const int dx = candidates.points[c].x - cx, dy = candidates.points[c].y - cy;
            keys[c] = dx * dx + dy * dy;
            positions[c] = c;
        }
        // The positions travel with their keys, so the leading ones name the points nearest the
        // centre. Setting flags here instead of copying lets the output keep list order.
        quickSortEx11(keys.data(), positions.data(), n);
        for (int c = 0; c < kMaxListedMinutiae; ++c) kept[positions[c]] = true;
    }
    int count = 0;
    for (int c = 0; c < n; ++c)
        if (kept[c]) WriteMinutia(candidates.points[c], minutiae.minutiae[count++]);
    minutiae.count = static_cast<std::int16_t>(count);
}

void LocateMinutiaeB(Image thinned, ConstGridMap directions, tagFCPointArr &candidates, tagFCMinutiae &minutiae) {
    // Points already marked are skipped, because MeasureAgain writes a new direction and could
    // bring them back.
    for (int c = 0; c < candidates.count; ++c)
        if (!Removed(candidates.points[c])) MeasureAgain(thinned.data(), directions, candidates.points[c]);
    // RemoveClusters counts marked points as neighbours too, so they must be gone before it runs.
    CompactCandidates(candidates);
    RemoveClusters(candidates);
    RemovePairs(candidates);
    RemoveMarginEndings(thinned.data(), directions, candidates);
    // WriteMinutiaList does not look at the mark, so this second pass keeps removed points out of
    // both the output and the bounding box.
    CompactCandidates(candidates);
    WriteMinutiaList(candidates, minutiae);
}

}  // namespace ridgematch
