#include "math/integer_sqrt.h"

#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// Index of v (0 <= v < 65536) in the root table.
constexpr int RootIndex(int v) {
    if (v < 256) return v;
    if (v < 1024) return v / 16 + 240;
    if (v < 4096) return v / 32 + 272;
    if (v < 16384) return v / 64 + 336;
    return v / 128 + 464;
}

constexpr SquareRootTable MakeSquareRootTable() {
    SquareRootTable table{};
    // Walking v upward leaves each entry with the root of its range's largest value.
    for (int v = 0, r = 0; v < 65536; ++v) {
        while ((r + 1) * (r + 1) <= v) ++r;
        table.roots[RootIndex(v)] = static_cast<std::uint8_t>(r);
    }
    for (int r = 0; r < 256; ++r) table.squares[r] = r * r;
    return table;
}

static_assert(RootIndex(65535) + 1 == sizeof(SquareRootTable::roots));

}  // namespace

extern constexpr SquareRootTable kSquareRoots = MakeSquareRootTable();

int GetSqrt(int v) {
    if (v < 0) return -1;
    if (v >= 65536) return 255;
    const SquareRootTable &table = *ConstantTables().squareRoots;
    const int r = table.roots[RootIndex(v)];
    return table.squares[r] > v ? r - 1 : r;
}

}  // namespace ridgematch
