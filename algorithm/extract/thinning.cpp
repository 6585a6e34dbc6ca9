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

// Scratch rows of one sub-iteration: whiteness (0 or 1) of the rows above (as
// they were before this sub-iteration), at and below the current row, and the
// neighbour codes of the current row.
struct Scratch {
    std::uint8_t above[kImageWidth], here[kImageWidth], below[kImageWidth], codes[kImageWidth];
};

void Whiteness(const std::uint8_t *row, std::uint8_t *white) {
    for (int x = 0; x < kImageWidth; ++x) white[x] = row[x] != kBlack;
}

// One sub-iteration with the given deletion flags; returns the pixels removed.
int SubIteration(std::uint8_t *pixels, const std::uint8_t *deletable, std::uint8_t *rowDone, Scratch &s) {
    int removed = 0;
    Whiteness(pixels + (kFirstRow - 1) * kImageWidth, s.above);
    for (int y = kFirstRow; y <= kLastRow; ++y) {
        std::uint8_t *row = pixels + y * kImageWidth;
        Whiteness(row, s.here);
        if (!rowDone[y]) {
            Whiteness(row + kImageWidth, s.below);
            for (int x = kFirstColumn; x <= kLastColumn; ++x)
                s.codes[x] = static_cast<std::uint8_t>(s.above[x] | s.above[x + 1] << 1 | s.here[x + 1] << 2 |
                                                       s.below[x + 1] << 3 | s.below[x] << 4 | s.below[x - 1] << 5 |
                                                       s.here[x - 1] << 6 | s.above[x - 1] << 7);
            int rowRemoved = 0;
            for (int x = kFirstColumn; x <= kLastColumn; ++x) {
                const int remove = (1 - s.here[x]) & deletable[s.codes[x]];
                row[x] = remove ? kWhite : row[x];
                rowRemoved += remove;
            }
            if (rowRemoved == 0) rowDone[y] = 1;
            removed += rowRemoved;
        }
        std::swap_ranges(s.here, s.here + kImageWidth, s.above);  // the row as it was becomes "above"
    }
    return removed;
}

}  // namespace

int ThinProcA(Image image, int passLimit) {
    const NeighbourCodeTables &codes = *ConstantTables().neighbourCodes;
    WorkBuffer<std::uint8_t> rowDone(2 * kImageHeight);
    WorkBuffer<std::uint8_t> deletable(2 * 256);
    WorkBuffer<Scratch> scratch(1);
    if (!rowDone || !deletable || !scratch) return kNoMemory;
    // The second sub-iteration reads the code as seen from a half turn.
    for (int code = 0; code < 256; ++code) {
        deletable[code] = codes.deletable[code];
        deletable[256 + code] = codes.deletable[RotateHalfTurn(code)];
    }
    for (int pass = 0; pass < passLimit; ++pass) {
        int removed = 0;
        for (int sub = 0; sub < 2; ++sub)
            removed += SubIteration(image.data(), deletable.data() + 256 * sub, rowDone.data() + sub * kImageHeight,
                                    scratch[0]);
        if (removed == 0) break;
    }
    return 0;
}

}  // namespace ridgematch
