// Walks along the one-pixel lines of the thinned image. A walk whitens every pixel
// it passes and records it, so that the next step cannot go back; callers restore
// the recorded pixels when they are done (PixelPath::Restore), unless a rule
// removes them for good. Directions are measured from the start to where the walk
// stopped: in 240ths (255 = none) or 256ths (65535 = none).
#pragma once

#include <array>
#include <cstdint>

#include "extract/image_geometry.h"

namespace ridgematch {

// Pixels recorded by walks, in the order passed. Three branch walks of at most
// 20 moves plus the spur checks nested in them fit easily.
struct PixelPath {
    static constexpr int kCapacity = 128;
    std::array<std::int16_t, kCapacity> rows;
    std::array<std::int16_t, kCapacity> columns;
    int count = 0;

    void Append(int x, int y);
    // Makes the recorded pixels from index `from` up to `to` (the end when
    // negative) black again.
    void Restore(std::uint8_t *image, int from = 0, int to = -1) const;
};

// Whitens (x, y), records it and moves (x, y) by the step rule of `code`.
void StepOnePixelOfRidge(std::uint8_t *image, PixelPath &path, int &x, int &y, int code);

// Crossing number at an interior pixel, and its neighbour code.
int GetBifurcationCount(const std::uint8_t *image, int x, int y, int &code);

// Walks from a line end while the crossing number stays 1, at most maxMoves
// moves, leaving the pixels whitened and recorded in `path`. Returns the
// direction from the start to the end, or none with fewer than minMoves moves.
int StepAlongRidgePixels(std::uint8_t *image, int y, int x, int maxMoves, int minMoves, PixelPath &path);
int StepAlongRidgePixelsC(std::uint8_t *image, int y, int x, int maxMoves, int minMoves, PixelPath &path);

// Direction of a line end (the walk undone): 240ths or 255, 256ths or 65535. The
// A form also refuses a walk ending closer than minSquaredDistance.
int GetDirectionOfEndPoint(std::uint8_t *image, int y, int x, int minMoves, int maxMoves);
int GetDirectionOfEndPointA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, int minSquaredDistance);
int GetDirectionOfEndPointC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves);

// At a pixel where a walked line forks: when exactly one fork ends within 3 moves
// at a line end, that spur is whitened for good and the result is 1; else 0.
// Uses `path` as scratch and leaves it as it was.
int CheckShortRidge(std::uint8_t *image, int y, int x, PixelPath &path);

// Three walks from a branching point, one per branch, each leaving the start by
// the step rule into a branch not yet walked.
//  A: from move 2 on a fork triggers a spur check (a failed check stops the walk);
//     from move 3 on anything but a line pixel or fork stops it. Directions in 240ths.
//  B: from move 3 on anything but a line pixel stops the walk. Lengths only.
//  C: as A with the spur check from move 3 on. Directions in 256ths.
// The walked pixels stay whitened and recorded in `path`; spurs that a check
// removes stay removed.
struct BranchWalks {
    int length[3];     // moves, plus 64 when the walk did not stop at a line end
    int direction[3];  // none when fewer than minMoves moves
    int begin[4];      // branch b recorded path[begin[b]] .. path[begin[b + 1] - 1]
    bool spurChecked;
};
BranchWalks Calc_Three_Direction_of_BifurcationA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path);
BranchWalks Calc_Three_Direction_of_BifurcationB(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path);
BranchWalks Calc_Three_Direction_of_BifurcationC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves,
                                                 PixelPath &path);

inline constexpr int kLengthNotEnded = 64;
inline int MovesOf(int length) { return length & (kLengthNotEnded - 1); }

}  // namespace ridgematch
