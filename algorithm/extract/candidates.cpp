// Candidate minutiae: line ends and branching points of the thinned image inside
// the foreground, each with a direction measured along its line, and the bridge
// check of every bifurcation.
#include "extract/bifurcation.h"
#include "extract/line_walk.h"
#include "extract/stages.h"

namespace ridgematch {
namespace {

// Passed to every walk in this file, so the scan and the later bridge check follow lines over the
// same range of moves.
constexpr int kMinMoves = 4, kMaxMoves = 10;

// The grid point and its 8 neighbours are all foreground.
bool InsideForeground(ConstGridMap directions, int i, int j) {
    // Reads one grid point to each side without a bounds check, so i and j must stay off the edge
    // of the grid, as the loops of ScanBlocks ensure.
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di)
            if (directions[(j + dj) * kGridColumns + i + di] & kBackgroundFlag) return false;
    return true;
}

// Does not check for room; ScanBlocks stops as soon as the list is full.
void Append(tagFCPointArr &candidates, int x, int y, int kind, int direction) {
    tagFCPoint &point = candidates.points[candidates.count++];
    point.x = static_cast<std::int16_t>(x);
    point.y = static_cast<std::int16_t>(y);
    point.kind = static_cast<std::uint8_t>(kind);
    point.direction = static_cast<std::uint8_t>(direction);
}

// The image can change during the scan: an ending with two tiny spurs loses them for good, and
// pixels visited later are judged on the altered lines.
void ScanBlocks(std::uint8_t *thinned, ConstGridMap directions, tagFCPointArr &candidates) {
    for (int j = 1; j <= kGridRows - 2; ++j) {
        for (int i = 1; i <= kGridColumns - 2; ++i) {
            if (!InsideForeground(directions, i, j)) continue;
            for (int y = 3 * j + 1; y <= 3 * j + 3; ++y) {
                for (int x = 3 * i + 1; x <= 3 * i + 3; ++x) {
                    if (thinned[y * kImageWidth + x] != kBlack) continue;
                    int code;
                    const int crossings = GetBifurcationCount(thinned, x, y, code);
                    // Black pixels with any crossing count other than 1 or 3 keep this "none"
                    // direction and are dropped below.
                    int kind = kEnding, direction = kNoDirection240;
                    if (crossings == 1)
                        direction = GetDirectionOfEndPoint(thinned, y, x, kMinMoves, kMaxMoves);
                    else if (crossings == 3)
                        direction = GetDirectionOfBifurcationA(thinned, y, x, kMinMoves, kMaxMoves, kind);
                    if (direction == kNoDirection240) continue;
                    Append(candidates, x, y, kind, direction);
                    if (candidates.count == kMaxCandidates) return;
                }
            }
        }
    }
}

}  // namespace

// Appends from candidates.count on without resetting it. The bridge check runs after the whole
// scan because it erases pixels, which would otherwise alter the lines still to be scanned.
void LocateMinutiaeA(Image thinned, Image binary, ConstGridMap directions, tagFCPointArr &candidates) {
    ScanBlocks(thinned.data(), directions, candidates);
    for (int c = 0; c < candidates.count; ++c) {
        tagFCPoint &point = candidates.points[c];
        if (point.kind != kBifurcation) continue;
        int x = point.x, y = point.y;
        const int verdict = CheckValidityOfBifurcation(thinned.data(), binary.data(), y, x, kMinMoves, kMaxMoves);
        if (verdict == kRemoveBifurcation) {
            // A removed candidate stays in the list, marked only by its direction, so the count
            // and the positions of the others do not change.
            point.direction = kNoDirection240;
        } else if (verdict != kKeepBifurcation) {
            // The verdict is now the direction of the new ending beyond the neck, and x and y have
            // been moved there, so all four fields must change together.
            point.kind = kEnding;
            point.x = static_cast<std::int16_t>(x);
            point.y = static_cast<std::int16_t>(y);
            point.direction = static_cast<std::uint8_t>(verdict);
        }
    }
}

}  // namespace ridgematch
