/*
 * Expands short run lists and a few formulas into one constant GeoMapTables at compile time. The
 * tables chain: two relative angles give a class, two classes give a row, and that row with the
 * shorter length / 4 gives a tolerance. The tolerances by length sum stand apart from this chain
 * and are indexed directly.
 */
#include "match/geomap/tolerance_tables.h"

#include <algorithm>
#include <initializer_list>

namespace ridgematch::geomap {
namespace {

// A run of equal values ending at (and including) `last`.
struct Run {
    int last;
    int value;
};

using Runs = std::initializer_list<Run>;

// The first run whose end reaches `index` wins, so runs must be listed with rising ends. In
// kLengthRuns, index 7 passes the run ending at 6 and takes 18 from the one ending at 20.
constexpr int RunValue(Runs runs, int index, int otherwise) {
    for (const Run &run : runs)
        if (index <= run.last) return run.value;
    return otherwise;
}

// Lies above kWidestAngleTolerance (34) and kWidestLengthTolerance (35), so an error within those
// is within this too.
constexpr int kWideOpen = 40;  // no constraint beyond the global tolerances

// Length tolerance by length sum.
constexpr Runs kLengthRuns{{6, 17},   {20, 18},  {34, 19},  {49, 20},  {65, 21},  {81, 22},  {97, 23},
                           {114, 24}, {132, 25}, {150, 26}, {171, 27}, {195, 28}, {219, 29}, {247, 30},
                           {279, 31}, {311, 32}, {343, 33}, {375, 34}, {399, 35}};

// Angle tolerance by length sum: 34 up to 95, one less for each further 32.
constexpr int AngleTolerance(int lengthSum) { return lengthSum < 96 ? 34 : 33 - (lengthSum - 96) / 32; }

// Rows of the tolerance tables by column (shorter length / 4); columns past a
// row's last run, and rows not listed, are wide open.
constexpr Runs kT1AngleRows[] = {
    {{6, 7}, {34, 9}},
    {{6, 7}, {14, 9}, {34, 10}},
    {{6, 7}, {14, 9}, {24, 10}, {29, 12}, {34, 14}},
    {{6, 10}, {9, 11}, {14, 12}, {24, 13}, {29, 19}, {34, 20}},
    {{6, 10}, {19, 13}, {24, 14}, {29, 23}, {34, 24}},
    {{9, 18}, {19, 19}, {24, 20}, {29, 23}, {34, 24}},
    {{9, 18}, {14, 19}},
    {{9, 23}, {14, 24}},
};
constexpr Runs kT1LengthRows[] = {
    {{9, 18}, {19, 19}, {34, 20}},
    {{9, 18}, {19, 19}, {34, 20}},
    {{9, 18}, {19, 19}, {24, 20}, {29, 21}, {34, 22}},
    {{14, 20}, {24, 21}, {29, 22}, {34, 23}},
    {{6, 20}, {14, 24}, {24, 28}, {29, 30}, {34, 32}},
    {{6, 21}, {14, 24}, {24, 28}, {29, 30}, {34, 32}},
    {{6, 21}, {14, 24}},
};
constexpr Runs kT2AngleRows[] = {
    {{9, kWideOpen}, {14, 32}, {24, 24}, {29, 26}},           {{9, kWideOpen}, {14, 32}, {24, 24}, {29, 28}},
    {{9, kWideOpen}, {14, 32}, {19, 28}, {24, 24}, {29, 28}}, {{9, kWideOpen}, {14, 32}, {19, 30}, {29, 28}},
    {{9, kWideOpen}, {14, 32}, {19, 30}, {24, 28}, {29, 32}},
};

template <std::size_t Rows>
constexpr void FillRows(std::uint8_t (&table)[kToleranceRows][kToleranceColumns], const Runs (&rows)[Rows]) {
    for (int k = 0; k < kToleranceRows; ++k)
        for (int c = 0; c < kToleranceColumns; ++c)
            table[k][c] =
                static_cast<std::uint8_t>(k < static_cast<int>(Rows) ? RunValue(rows[k], c, kWideOpen) : kWideOpen);
}

constexpr void FillWideOpen(std::uint8_t (&table)[kToleranceRows][kToleranceColumns]) {
    for (auto &row : table)
        for (auto &entry : row) entry = static_cast<std::uint8_t>(kWideOpen);
}

// Signed offset of an angle from the axis it belongs to (within 47 steps), or
// nothing. Axis 0 wraps: 209..255 lie below it.
struct AxisOffset {
    int axis = -1;
    int offset = 0;
};

constexpr int kAxisReach = 47;

// The difference is wrapped to -128..128 before the reach test: for axis 0, angle 250 becomes
// offset -6. The two axes are 128 apart and the reach is 47, so at most one can match; angle 60 is
// 60 and 68 steps away and gets none.
constexpr AxisOffset OffsetFromAxes(int angle, int firstAxis) {
    for (int axis : {firstAxis, firstAxis + 128}) {
        int offset = angle - axis;
        if (offset > 128) offset -= 256;
        if (offset < -128) offset += 256;
        if (offset >= -kAxisReach && offset <= kAxisReach) return {axis, offset};
    }
    return {};
}

// Both angles must belong to the same axis. About axis 0, angles 250 and 5 (offsets -6 and 5) give
// 0, as does an angle exactly on the axis; 5 and 12 give 5; 20 and 30 give no class because the
// nearer is beyond 15.
constexpr int PairClass(int a, int b, int firstAxis) {
    const AxisOffset u = OffsetFromAxes(a, firstAxis), v = OffsetFromAxes(b, firstAxis);
    if (u.axis < 0 || u.axis != v.axis) return kNoClass;
    if (u.offset * v.offset <= 0) return 0;
    const int m = std::min(u.offset < 0 ? -u.offset : u.offset, v.offset < 0 ? -v.offset : v.offset);
    return m <= 15 ? m : kNoClass;
}

constexpr GeoMapTables MakeGeoMapTables() {
    GeoMapTables t{};
    for (int s = 0; s < kLengthSums; ++s) {
        // The last run ends at 399, the final index, so the fallback 0 is not used.
        t.lengthTolerance[s] = static_cast<std::uint8_t>(RunValue(kLengthRuns, s, 0));
        t.angleTolerance[s] = static_cast<std::uint8_t>(AngleTolerance(s));
    }
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            t.classC1[a][b] = static_cast<std::uint8_t>(PairClass(a, b, 0));
            t.classC2[a][b] = static_cast<std::uint8_t>(PairClass(a, b, 64));
        }
    }
    // Class kNoClass has no entry here, so it must be ruled out before indexing these tables.
    for (int c1 = 0; c1 < kNoClass; ++c1) {
        for (int c2 = 0; c2 < kNoClass; ++c2) {
            const int m = std::max(c1, c2);
            // The larger class decides, and row 0 needs both to be 0. Class 1 gives row 1, 2 and 3
            // give row 2, and 14 and 15 give row 8, the last.
            const int row = m == 0 ? 0 : (m + 2) / 2;
            t.pairP1[c1][c2] = static_cast<std::uint8_t>(row);
            // Row 5 is the first that kT2AngleRows does not list, so larger classes share a
            // wide-open row.
            t.pairP2[c1][c2] = static_cast<std::uint8_t>(std::min(row, 5));
        }
    }
    FillRows(t.t1Angle, kT1AngleRows);
    FillRows(t.t1Length, kT1LengthRows);
    FillRows(t.t2Angle, kT2AngleRows);
    FillWideOpen(t.t2Length);
    return t;
}

}  // namespace

extern constexpr GeoMapTables kGeoMapTables = MakeGeoMapTables();

}  // namespace ridgematch::geomap
