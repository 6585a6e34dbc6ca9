/*
 * Follows black lines of the thinned image pixel by pixel and turns each walk into a direction
 * from its start to the pixel it reached. A step whitens the pixel it leaves and records it in a
 * PixelPath, so the neighbour code shows only what lies ahead. The image is therefore damaged
 * until the path is restored: the GetDirectionOfEndPoint functions do this themselves, while the
 * StepAlongRidgePixels and Calc_Three_Direction functions leave it to their caller.
 */
#include "extract/line_walk.h"

#include "extract/minutia_list.h"
#include "extract/neighbour_codes.h"
#include "math/arctangent.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// Walks stop on the outermost rows and columns, where neighbour codes are undefined.
bool OnWalkArea(int x, int y) { return x >= 1 && x <= kImageWidth - 2 && y >= 1 && y <= kImageHeight - 2; }

// The 4-neighbours of a walk's start. After the first move the two beside the move
// are whitened for one more move, so that the walk cannot slip from its own branch
// into a neighbouring one through a pixel next to the start.
class StartGuard {
public:
    // The four neighbours are read before any range test, so the start must not lie on the
    // outermost rows or columns.
    StartGuard(std::uint8_t *image, int x, int y) : image_(image), centre_(y * kImageWidth + x) {
        for (int k = 0; k < 4; ++k) saved_[k] = image_[centre_ + kOffsets[k]];
    }
    ~StartGuard() { Release(); }

    void AfterMove(int moves, int startX, int startY, int x, int y) {
        if (moves == 1) {
            // A vertical first move whitens west and east, a horizontal one north and south; a
            // diagonal one whitens nothing.
            if (x == startX) Whiten(kWest), Whiten(kEast);
            if (y == startY) Whiten(kNorth), Whiten(kSouth);
        } else if (moves == 2) {
            Release();
        }
    }

private:
    // These values index kOffsets and must keep its order.
    enum { kNorth, kEast, kSouth, kWest };
    static constexpr int kOffsets[4] = {-kImageWidth, 1, kImageWidth, -1};
    void Whiten(int k) {
        image_[centre_ + kOffsets[k]] = kWhite;
        whitened_[k] = true;
    }
    void Release() {
        // Only pixels whitened by the guard are put back. The neighbour the walk itself went
        // through stays white, since restoring that one is the path's task.
        for (int k = 0; k < 4; ++k)
            if (whitened_[k]) image_[centre_ + kOffsets[k]] = saved_[k];
        whitened_ = {};
    }
    std::uint8_t *image_;
    int centre_;
    std::array<std::uint8_t, 4> saved_;
    std::array<bool, 4> whitened_{};
};

// The pixel reached is still black and not in the path, which holds only pixels already left.
struct WalkEnd {
    int moves;
    int x, y;
};

// Follows a line from (x, y) while the crossing number is 1.
WalkEnd WalkLine(std::uint8_t *image, int x, int y, int maxMoves, PixelPath &path) {
    int moves = 0;
    while (moves < maxMoves && OnWalkArea(x, y)) {
        int code;
        if (GetBifurcationCount(image, x, y, code) != 1) break;
        StepOnePixelOfRidge(image, path, x, y, code);
        ++moves;
    }
    return {moves, x, y};
}

int SquaredDistance(int x0, int y0, int x1, int y1) { return (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0); }

}  // namespace

void PixelPath::Append(int x, int y) {
    if (count == kCapacity) return;  // walks are bounded well below the capacity
    columns[count] = static_cast<std::int16_t>(x);
    rows[count] = static_cast<std::int16_t>(y);
    ++count;
}

// A negative `to` stands for the end of the path. The entries stay recorded, so a caller can still
// use them after the repainting.
void PixelPath::Restore(std::uint8_t *image, int from, int to) const {
    for (int i = from; i < (to < 0 ? count : to); ++i) image[rows[i] * kImageWidth + columns[i]] = kBlack;
}

void StepOnePixelOfRidge(std::uint8_t *image, PixelPath &path, int &x, int &y, int code) {
    const NeighbourCodeTables &codes = *ConstantTables().neighbourCodes;
    // Whitening the pixel before moving on keeps the walk from turning back. `code` must have been
    // read at this same (x, y).
    image[y * kImageWidth + x] = kWhite;
    path.Append(x, y);
    x += codes.stepX[code];
    y += codes.stepY[code];
}

int GetBifurcationCount(const std::uint8_t *image, int x, int y, int &code) {
    code = NeighbourCode(image, x, y);
    // With the trail behind it white, a walk takes 1 as a line that goes on, 0 as its end and 2 as
    // a fork.
    return ConstantTables().neighbourCodes->crossings[code];
}

int StepAlongRidgePixels(std::uint8_t *image, int y, int x, int maxMoves, int minMoves, PixelPath &path) {
    const WalkEnd end = WalkLine(image, x, y, maxMoves, path);
    return end.moves < minMoves ? kNoDirection240 : Calc_ATan_240(x, y, end.x, end.y);
}

int StepAlongRidgePixelsC(std::uint8_t *image, int y, int x, int maxMoves, int minMoves, PixelPath &path) {
    const WalkEnd end = WalkLine(image, x, y, maxMoves, path);
    return end.moves < minMoves ? kNoDirection256 : Calc_ATan_256A(end.x - x, end.y - y);
}

int GetDirectionOfEndPoint(std::uint8_t *image, int y, int x, int minMoves, int maxMoves) {
    PixelPath path;
    const int direction = StepAlongRidgePixels(image, y, x, maxMoves, minMoves, path);
    path.Restore(image);
    return direction;
}

int GetDirectionOfEndPointA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, int minSquaredDistance) {
    PixelPath path;
    const WalkEnd end = WalkLine(image, x, y, maxMoves, path);
    // Restoring before the tests leaves the image as it was on both returns.
    path.Restore(image);
    if (end.moves < minMoves || SquaredDistance(x, y, end.x, end.y) < minSquaredDistance) return kNoDirection240;
    return Calc_ATan_240(x, y, end.x, end.y);
}

int GetDirectionOfEndPointC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves) {
    PixelPath path;
    const int direction = StepAlongRidgePixelsC(image, y, x, maxMoves, minMoves, path);
    path.Restore(image);
    return direction;
}

// Tries both branches of a fork for up to 4 moves. If exactly one of them ends within that reach,
// it is a spur: its recorded pixels are whitened and the result is 1. If both or neither end, the
// image is left unchanged and the result is 0.
int CheckShortRidge(std::uint8_t *image, int y, int x, PixelPath &path) {
    constexpr int kMaxMoves = 4;
    const int mark = path.count;
    int begin[3];
    bool shortSpur[2];
    for (int w = 0; w < 2; ++w) {
        begin[w] = path.count;
        StartGuard guard(image, x, y);
        int cx = x, cy = y, moves = 0, crossings = -1;
        while (moves < kMaxMoves && OnWalkArea(cx, cy)) {
            int code;
            crossings = GetBifurcationCount(image, cx, cy, code);
            if (moves >= 2 && crossings != 1) break;
            StepOnePixelOfRidge(image, path, cx, cy, code);
            guard.AfterMove(++moves, x, y, cx, cy);
        }
        shortSpur[w] = moves < kMaxMoves && crossings == 0;
    }
    begin[2] = path.count;
    // The first branch had to stay white so that the second walk would take the other one.
    // Restoring from `mark` repaints both but leaves the caller's own trail white.
    path.Restore(image, mark);
    int result = 0;
    if (shortSpur[0] != shortSpur[1]) {
        const int spur = shortSpur[0] ? 0 : 1;
        // The first recorded pixel is the fork itself, which belongs to the line that goes on, so
        // it is passed over.
        for (int i = begin[spur] + 1; i < begin[spur + 1]; ++i)
            image[path.rows[i] * kImageWidth + path.columns[i]] = kWhite;
        result = 1;
    }
    // The spur's pixels drop out of the path here, so a later Restore by the caller does not bring
    // them back.
    path.count = mark;
    return result;
}

namespace {

enum class BranchRule { kA, kB, kC };

// Walks three times from the same start without restoring in between, so that each walk finds a
// branch the earlier ones have not erased. The first moves are taken whatever the crossing number,
// because the other branches are still close by.
BranchWalks WalkBranches(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, BranchRule rule,
                         PixelPath &path) {
    BranchWalks walks{};
    const int spurCheckFrom = rule == BranchRule::kA ? 2 : 3;
    for (int b = 0; b < 3; ++b) {
        walks.begin[b] = path.count;
        // The guard lives for one branch, so the neighbours it whitened are back before the next
        // walk needs to leave through them.
        StartGuard guard(image, x, y);
        int cx = x, cy = y, moves = 0, crossings = 0;
        while (moves < maxMoves && OnWalkArea(cx, cy)) {
            int code;
            crossings = GetBifurcationCount(image, cx, cy, code);
            if (rule != BranchRule::kB && moves >= spurCheckFrom && crossings == 2) {
                walks.spurChecked = true;
                // A fork without a single short spur ends the walk. After a spur has been whitened
                // the neighbour code is out of date and must be read again before the step.
                if (!CheckShortRidge(image, cy, cx, path)) break;
                crossings = GetBifurcationCount(image, cx, cy, code);
            }
            if (moves >= 3) {
                const bool goesOn = crossings == 1 || (rule != BranchRule::kB && crossings == 2);
                if (!goesOn) break;
            }
            StepOnePixelOfRidge(image, path, cx, cy, code);
            guard.AfterMove(++moves, x, y, cx, cy);
        }
        // A branch that ran out after 7 moves has length 7; one stopped by the move limit at 20 or
        // by a fork has kLengthNotEnded added.
        walks.length[b] = moves + (crossings != 0 ? kLengthNotEnded : 0);
        if (rule == BranchRule::kC)
            walks.direction[b] = moves < minMoves ? kNoDirection256 : Calc_ATan_256A(cx - x, cy - y);
        else
            walks.direction[b] = moves < minMoves ? kNoDirection240 : Calc_ATan_240(x, y, cx, cy);
    }
    // This closing entry lets branch b be read as the path entries from begin[b] up to, but not
    // including, begin[b + 1].
    walks.begin[3] = path.count;
    return walks;
}

}  // namespace

BranchWalks Calc_Three_Direction_of_BifurcationA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path) {
    return WalkBranches(image, y, x, minMoves, maxMoves, BranchRule::kA, path);
}

BranchWalks Calc_Three_Direction_of_BifurcationB(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path) {
    return WalkBranches(image, y, x, minMoves, maxMoves, BranchRule::kB, path);
}

BranchWalks Calc_Three_Direction_of_BifurcationC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path) {
    return WalkBranches(image, y, x, minMoves, maxMoves, BranchRule::kC, path);
}

}  // namespace ridgematch
