// Branching points of the thinned image: their directions and the bridge check.
#pragma once

#include <cstdint>

namespace ridgematch {

// Candidate direction (240ths or 255) of a branching point. Sets kind to 2, or to
// 1 when the point is a line end with two tiny spurs, which stay removed.
int GetDirectionOfBifurcationA(std::uint8_t *image, int y, int x, int minMoves, int maxMoves, int &kind);

// Bifurcation direction: the circular mean of the two branches closest in
// direction; none (255 / 65535) when a branch has no direction, two coincide or no
// branch points away from the others.
int GetDirectionOfBifurcationB(std::uint8_t *image, int y, int x, int minMoves, int maxMoves);
int GetDirectionOfBifurcationC(std::uint8_t *image, int y, int x, int minMoves, int maxMoves);

inline constexpr int kKeepBifurcation = 255;
inline constexpr int kRemoveBifurcation = 254;

// Tells a bifurcation from two ridges touching through a one-pixel neck (read in
// the binary image). When exactly one branch has such a neck near the point, the
// neck and the branch up to the point are removed and the pixel beyond the neck
// becomes an ending: (x, y) move there and its direction is returned. Otherwise
// kKeepBifurcation, or kRemoveBifurcation when the new ending has no direction.
int CheckValidityOfBifurcation(std::uint8_t *thinned, std::uint8_t *binary, int &y, int &x, int minMoves, int maxMoves);

}  // namespace ridgematch
