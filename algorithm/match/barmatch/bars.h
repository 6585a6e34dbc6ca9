// Bars: straight segments between two minutiae of one print, described by what
// neither rotation nor shift changes (length, and the angles the segment makes
// with the two minutia directions) plus its own direction.
#pragma once

#include <cstdint>
#include <span>

#include "match/minutia_set.h"
#include "match/pair_direction.h"

namespace ridgematch::barmatch {

inline constexpr int kMaxBars = 1700;
inline constexpr int kMinBarLength = 20;
inline constexpr int kMaxBarLength = 160;

struct tagST_PairBar {
    std::uint8_t first;  // minutia indices in the print's set
    std::uint8_t second;
    std::uint16_t length;
    std::uint16_t angle;      // direction from the first to the second minutia
    std::uint16_t firstRel;   // angle minus the first minutia's direction
    std::uint16_t secondRel;  // reverse angle minus the second minutia's direction
};

constexpr tagST_PairBar Reversed(const tagST_PairBar &bar) {
    return {bar.second,    bar.first,   bar.length, static_cast<std::uint16_t>((bar.angle + 128) & 255),
            bar.secondRel, bar.firstRel};
}

// Keeps, for every minutia and each of its 32 sectors of relative angle, the
// shortest bar (20..160 long, at most 160 along either axis), and emits each kept
// segment once, in minutia and sector order. Returns the number of bars written
// (at most kMaxBars). Measures the set's pair directions into `directions` on
// the way.
int CreateLBarArrFromMinutiae(const tagST_MPSetA &minutiae, PairDirections &directions,
                              std::span<tagST_PairBar, kMaxBars> bars);

// Centre of the bounding box of the minutiae; 1, or 0 (centre 0, 0) for none.
int GetCenterOfMinutiae(const tagST_MPSetA &minutiae, int *x, int *y);

}  // namespace ridgematch::barmatch
