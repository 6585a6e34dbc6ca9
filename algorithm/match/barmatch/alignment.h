// Alignment of the template onto the query: rotation from the directions of
// paired minutiae, then translation from their positions.
#pragma once

#include <cstdint>
#include <span>

#include "match/barmatch/match_info.h"

namespace ridgematch::barmatch {

inline constexpr int kRotationBins = 256;
inline constexpr int kShiftBins = 1536;  // per axis; bin 768 is no shift

// Votes the similarity of every pair of `pairs` at the direction difference,
// query minus template, of its first and of its second minutiae.
void VoteRotation(const tagST_MatchInfoA &info, const PairList &pairs,
                  std::span<std::int32_t, kRotationBins> histogram);

// Rotation 0..255 at the weighted centre of the histogram's peak. The histogram is
// overwritten with its circular 9-bin window sums.
int Determine_of_Rotation_AngleB(std::span<std::int32_t, kRotationBins> histogram);

// Turns the template's minutiae about its centre and its bars' directions by
// `rotation` steps.
void RotateTempleInfo(tagST_MatchInfoA &info, int rotation);

// Votes the position differences of the pairs of list A whose bar directions
// agree. Returns the translation score; the bin ranges used come out in the
// bounds (lowest and highest x bin, lowest and highest y bin).
int Calc_Move_Similarity(const tagST_MatchInfoA &info, int *minX, int *maxX, int *minY, int *maxY,
                         std::span<std::int32_t, kShiftBins> xHistogram,
                         std::span<std::int32_t, kShiftBins> yHistogram);

// Winning bin of one axis: the first greatest 11-bin window sum over the used
// bins (clipped to 5 .. 2 * (half - 3)); 0 when that range is empty.
std::int16_t EstimateMoveVector(std::span<const std::int32_t, kShiftBins> histogram, int lowest, int highest, int half);

// Rotation, translation and aligned pairing: the stage-one score, 0 when no
// translation could be voted. `histogram` holds both translation axes.
int GetAlignmentB(tagST_MatchInfoA &info, std::span<std::int32_t, 2 * kShiftBins> histogram, tagST_MATCH_RESULT &result,
                  int detail);

}  // namespace ridgematch::barmatch
