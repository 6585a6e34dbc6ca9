// The rules of the final minutia selection (LocateMinutiaeB), in the order it
// applies them. A candidate is removed by setting its direction to 255.
#pragma once

#include <cstdint>

#include "extract/image_geometry.h"
#include "extract/minutia_list.h"

namespace ridgematch {

// Removes a candidate within 8 pixels of the border or near the background;
// otherwise measures its directions again over longer walks (removed when none).
void MeasureAgain(std::uint8_t *thinned, ConstGridMap directions, tagFCPoint &point);

// Drops removed candidates, keeping the order.
void CompactCandidates(tagFCPointArr &candidates);

// Removes candidates with more than 4 others closer than 20 pixels (every entry counts).
void RemoveClusters(tagFCPointArr &candidates);

// Removes two bifurcations closer than 3 pixels, or closer than 6 and facing each
// other, and any two closer than sqrt(20) that face each other.
void RemovePairs(tagFCPointArr &candidates);

// Removes an ending near the background together with the two nearest such
// endings when all three run parallel, lie on a line through it and are
// separated by white: a margin ridge broken into pieces.
void RemoveMarginEndings(const std::uint8_t *thinned, ConstGridMap directions, tagFCPointArr &candidates);

// Writes at most 100 candidates, those nearest the centre of their bounding box,
// in list order.
void WriteMinutiaList(const tagFCPointArr &candidates, tagFCMinutiae &minutiae);

}  // namespace ridgematch
