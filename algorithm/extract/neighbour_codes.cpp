#include "extract/neighbour_codes.h"

#include <array>

namespace ridgematch {
namespace {

// Codes whose centre pixel thinning removes (from the north and east sides; the
// second sub-iteration rotates the code by a half turn).
constexpr std::array<int, 34> kDeletionCodes = {1,   3,   7,   15,  28,  30,  31,  39,  47,  60,  62,  64,
                                                96,  112, 120, 124, 129, 131, 135, 143, 156, 158, 167, 188,
                                                192, 193, 195, 199, 224, 225, 227, 240, 241, 248};

// Codes of a black pixel that joins two ridges through a one-pixel neck.
constexpr std::array<int, 63> kBridgeCodes = {
    23,  27,  29,  51,  55,  57,  59,  61,  71,  78,  79,  92,  94,  95,  99,  102, 103, 108, 110, 111, 113,
    115, 116, 118, 119, 121, 123, 125, 141, 147, 151, 153, 155, 157, 177, 179, 183, 185, 187, 189, 197, 198,
    204, 205, 206, 209, 211, 215, 216, 217, 219, 220, 221, 222, 228, 229, 230, 236, 237, 238, 244, 245, 246};

constexpr bool IsWhite(int code, int k) { return (code >> (k & 7)) & 1; }

constexpr int Crossings(int code) {
    int runs = 0;
    for (int k = 0; k < 8; ++k)
        if (IsWhite(code, k) && !IsWhite(code, k + 1)) ++runs;
    return runs;
}

// Neighbour taken by the step rule: the 4-neighbours first, then the diagonals.
constexpr int StepNeighbour(int code) {
    for (int k : {0, 2, 4, 6, 1, 3, 5, 7})
        if (!IsWhite(code, k)) return k;
    return -1;
}

constexpr NeighbourCodeTables MakeNeighbourCodeTables() {
    NeighbourCodeTables tables{};
    for (int code : kDeletionCodes) tables.deletable[code] = 1;
    for (int code : kBridgeCodes) tables.bridge[code] = 1;
    for (int code = 0; code < 256; ++code) {
        tables.crossings[code] = Crossings(code);
        const int k = StepNeighbour(code);
        tables.stepX[code] = k < 0 ? 0 : kRoundX[k];
        tables.stepY[code] = k < 0 ? 0 : kRoundY[k];
    }
    return tables;
}

}  // namespace

extern constexpr NeighbourCodeTables kNeighbourCodes = MakeNeighbourCodeTables();

}  // namespace ridgematch
