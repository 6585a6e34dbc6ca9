// Directions of branching points and the check that tells a true bifurcation from
// two ridges joined by a one-pixel bridge.
#include "extract/bifurcation.h"

#include <algorithm>

#include "extract/angles.h"
#include "extract/line_walk.h"
#include "extract/minutia_list.h"
#include "extract/neighbour_codes.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// Circular mean of the two branches closest in direction, or none when two
// branches coincide or no branch points away from the others (all within a
// quarter turn of each other).
int BisectClosestPair(const int (&direction)[3], int steps, int none) {
    const int half = steps / 2;
    auto difference = [&](int a, int b) {
        return steps == 240 ? CircularDifference240(direction[a], direction[b])
                            : CircularDifference256(direction[a], direction[b]);
    };
    // The first pair must be {1, 2}, because closest = 0 and the starting difference refer to it
    // and the loop begins at 1. On a tie the earlier pair wins.
    constexpr int kPairs[3][2] = {{1, 2}, {0, 1}, {0, 2}};
    int closest = 0, smallest = difference(1, 2), largest = smallest;
    for (int p = 1; p < 3; ++p) {
        const int d = difference(kPairs[p][0], kPairs[p][1]);
        if (d < smallest) {
            smallest = d;
            closest = p;
        }
        largest = std::max(largest, d);
    }
    // In 240ths the quarter turn is 60: branches at 0, 20 and 50 differ by at most 50 and give
    // none.
    if (smallest == 0 || largest < steps / 4) return none;
    const int a = direction[kPairs[closest][0]], b = direction[kPairs[closest][1]];
    const int gap = std::abs(a - b);
    // The shorter arc runs through zero here. In 240ths, 230 and 20 have a gap of 210, so the mean
    // is (30 / 2 + 230) % 240 = 5; the plain average, 125, would point the opposite way.
    if (gap > half) return ((steps - gap) / 2 + std::max(a, b)) % steps;
    return (a + b) / 2;
}

using BranchWalk = BranchWalks (*)(std::uint8_t *, int, int, int, int, PixelPath &);

int BifurcationDirection(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, BranchWalk walk, int steps,
                         int none) {
    PixelPath path;
    const BranchWalks walks = walk(image, y, x, minMoves, maxMoves, path);
    // The walk changes the image as it follows the branches, so the path is put back before any
    // return.
    path.Restore(image);
    for (int direction : walks.direction)
        if (direction == none) return none;
    return BisectClosestPair(walks.direction, steps, none);
}

}  // namespace

int GetDirectionOfBifurcationA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, int &kind) {
    kind = kBifurcation;
    PixelPath path;
    const BranchWalks walks = Calc_Three_Direction_of_BifurcationA(image, y, x, minMoves, maxMoves, path);
    if (!walks.spurChecked) {
        // An ending with two tiny spurs: keep the spurs removed.
        int shortBranches = 0, longBranch = -1;
        for (int b = 0; b < 3; ++b) {
            if (walks.length[b] < 4)
                ++shortBranches;
            else
                longBranch = b;
        }
        // The count is tested first because longBranch is still -1 when all three branches are
        // short. With exactly two short ones it holds the index of the third.
        if (shortBranches == 2 && MovesOf(walks.length[longBranch]) > 9) {
            // Only the long branch's slice of the path is put back, which leaves the spurs erased.
            // The branching point is set black separately and becomes the end of the remaining
            // line.
            path.Restore(image, walks.begin[longBranch], walks.begin[longBranch + 1]);
            image[y * kImageWidth + x] = kBlack;
            kind = kEnding;
            return walks.direction[longBranch];
        }
    }
    path.Restore(image);
    for (int direction : walks.direction)
        if (direction == kNoDirection240) return kNoDirection240;
    // A candidate needs a direction on all three branches but takes only the first one's; the mean
    // of the closest pair is left to the B and C variants.
    return walks.direction[0];
}

int GetDirectionOfBifurcationB(std::uint8_t *image, int y, int x, int minMoves, int maxMoves) {
    return BifurcationDirection(image, y, x, minMoves, maxMoves, Calc_Three_Direction_of_BifurcationA, 240,
                                kNoDirection240);
}

int GetDirectionOfBifurcationC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves) {
    return BifurcationDirection(image, y, x, minMoves, maxMoves, Calc_Three_Direction_of_BifurcationC, 256,
                                kNoDirection256);
}

// x and y change only when a direction is returned. Directions in 240ths stay below 240, so they
// cannot be confused with the verdicts 254 and 255.
int CheckValidityOfBifurcation(std::uint8_t *thinned, std::uint8_t *binary, int &y, int &x, int minMoves,
                               int maxMoves) {
    const NeighbourCodeTables &codes = *ConstantTables().neighbourCodes;
    PixelPath path;
    const BranchWalks walks = Calc_Three_Direction_of_BifurcationB(thinned, y, x, minMoves, maxMoves, path);
    path.Restore(thinned);

    // The first pixel of each branch's first four whose code in the binary image
    // marks a one-pixel neck.
    int neckBranch = -1, neckAt = -1, necks = 0;
    for (int b = 0; b < 3; ++b) {
        // Branch b occupies path entries begin[b] up to but not including begin[b + 1], so a
        // branch shorter than four pixels is tested only as far as it goes.
        const int tested = std::min(walks.begin[b + 1] - walks.begin[b], 4);
        for (int t = 0; t < tested; ++t) {
            const int px = path.columns[walks.begin[b] + t], py = path.rows[walks.begin[b] + t];
            if (py <= 0 || py >= kImageHeight - 1 || px <= 0 || px >= kImageWidth - 1) continue;
            if (codes.bridge[NeighbourCode(binary, px, py)]) {
                ++necks;
                neckBranch = b;
                neckAt = t;
                // Stopping at the first neck makes the count one of branches, not of pixels. Necks
                // on two or three branches keep the bifurcation, just as none does.
                break;
            }
        }
    }
    if (necks != 1) return kKeepBifurcation;

    const int first = walks.begin[neckBranch];
    auto pixelAt = [&](int t) { return path.rows[first + t] * kImageWidth + path.columns[first + t]; };
    // A neck on the branch's last recorded pixel leaves no pixel beyond it to
    // become the ending.
    if (first + neckAt + 1 >= walks.begin[neckBranch + 1]) return kRemoveBifurcation;
    thinned[pixelAt(neckAt)] = kWhite;
    // Whitened in the binary image too, so that checks of later candidates, which read the same
    // image, see the gap.
    binary[pixelAt(neckAt)] = kWhite;
    // Erases the stub from the neck back towards the point. With neckAt = 2 it visits pixels 1 and
    // 0, and stops early at a pixel with two crossings, which still lies within a line. With
    // neckAt = 0 there is nothing to erase.
    for (int t = neckAt - 1; t >= 0; --t) {
        int code;
        if (GetBifurcationCount(thinned, path.columns[first + t], path.rows[first + t], code) == 2) break;
        thinned[pixelAt(t)] = kWhite;
    }
    const int endX = path.columns[first + neckAt + 1], endY = path.rows[first + neckAt + 1];
    // Measured after the erasing, when the pixel beyond the neck has become a line end. If no
    // direction is found, the erased pixels stay white all the same.
    const int direction = GetDirectionOfEndPoint(thinned, endY, endX, minMoves, maxMoves);
    if (direction == kNoDirection240) return kRemoveBifurcation;
    x = endX;
    y = endY;
    return direction;
}

}  // namespace ridgematch
