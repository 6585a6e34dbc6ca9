// Thinning to one-pixel lines: passes of two sub-iterations that peel black
// pixels off the north-east and then (code turned by a half turn) the south-west
// side. Each sub-iteration sees the image as it was when it started; a row in
// which a sub-iteration removed nothing is not visited by it again.
#include <algorithm>
#include <array>

#include "extract/neighbour_codes.h"
#include "extract/stages.h"
#include "record/memory.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

constexpr int kFirstRow = 1, kLastRow = kImageHeight - 2;
constexpr int kFirstColumn = 1, kLastColumn = kImageWidth - 2;

// One sub-iteration; returns the number of pixels removed.
int SubIteration(Image image, bool rotated, std::uint8_t *rowDone, std::uint8_t *rowAbove,
                 std::uint8_t *deletions, const NeighbourCodeTables &codes) {
    int removed = 0;
    std::uint8_t *pixels = image.data();
    std::copy_n(pixels + (kFirstRow - 1) * kImageWidth, kImageWidth, rowAbove);
    for (int y = kFirstRow; y <= kLastRow; ++y) {
        std::uint8_t *row = pixels + y * kImageWidth;
        if (rowDone[y]) {
            std::copy_n(row, kImageWidth, rowAbove);
            continue;
        }
        // Codes read the row above as it was before this sub-iteration changed it.
        int rowRemoved = 0;
        for (int x = kFirstColumn; x <= kLastColumn; ++x) {
            deletions[x] = 0;
            if (row[x] != kBlack) continue;
            const std::uint8_t *below = row + kImageWidth;
            int code = 0;
            code |= (rowAbove[x] != kBlack) << 0;
            code |= (rowAbove[x + 1] != kBlack) << 1;
            code |= (row[x + 1] != kBlack) << 2;
            code |= (below[x + 1] != kBlack) << 3;
            code |= (below[x] != kBlack) << 4;
            code |= (below[x - 1] != kBlack) << 5;
            code |= (row[x - 1] != kBlack) << 6;
            code |= (rowAbove[x - 1] != kBlack) << 7;
            if (codes.deletable[rotated ? RotateHalfTurn(code) : code]) {
                deletions[x] = 1;
                ++rowRemoved;
            }
        }
        std::copy_n(row, kImageWidth, rowAbove);
        for (int x = kFirstColumn; x <= kLastColumn; ++x)
            if (deletions[x]) row[x] = kWhite;
        if (rowRemoved == 0) rowDone[y] = 1;
        removed += rowRemoved;
    }
    return removed;
}

}  // namespace

int ThinProcA(Image image, int passLimit) {
    const NeighbourCodeTables &codes = *ConstantTables().neighbourCodes;
    WorkBuffer<std::uint8_t> rowDone(2 * kImageHeight);
    WorkBuffer<std::uint8_t> scratch(2 * kImageWidth);
    if (!rowDone || !scratch) return kNoMemory;
    for (int pass = 0; pass < passLimit; ++pass) {
        int removed = 0;
        for (int sub = 0; sub < 2; ++sub)
            removed += SubIteration(image, sub == 1, rowDone.data() + sub * kImageHeight, scratch.data(),
                                    scratch.data() + kImageWidth, codes);
        if (removed == 0) break;
    }
    return 0;
}

}  // namespace ridgematch
