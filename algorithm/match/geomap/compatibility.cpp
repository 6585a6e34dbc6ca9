#include "match/geomap/compatibility.h"

#include <algorithm>
#include <cstdlib>

#include "match/angles.h"
#include "match/match_tables.h"

namespace ridgematch::geomap {
namespace {

constexpr std::uint32_t kMinSquared = 256;
constexpr std::uint32_t kMaxSquared = 48399;
constexpr int kMaxAngleError = 12;
constexpr int kMaxLengthError = 14;

struct PairErrors {
    int e1, e2, el;  // angle errors at the first and second ends, length error
    int shorter;     // the shorter of the two lengths
};

// One class test: the pair conflicts when its errors exceed the tolerance row
// that the classes of its relative angles select.
bool ClassConflict(const std::uint8_t (&classes)[256][256], const std::uint8_t (&pairs)[kNoClass][kNoClass],
                   const std::uint8_t (&angleRows)[kToleranceRows][kToleranceColumns],
                   const std::uint8_t (&lengthRows)[kToleranceRows][kToleranceColumns], int rt1, int rq1, int rt2,
                   int rq2, const PairErrors &e) {
    const int c1 = classes[rt1][rq1], c2 = classes[rt2][rq2];
    if (c1 >= kNoClass || c2 >= kNoClass || e.shorter >= kClassLengthLimit) return false;
    const int k = pairs[c1][c2], column = e.shorter / 4;
    return e.e1 > angleRows[k][column] || e.e2 > angleRows[k][column] || e.el > lengthRows[k][column];
}

}  // namespace

bool GroupMatrices::Prepare(int n) {
    const int words = (n + 63) / 64;
    if (n > capacity_) {
        const auto cells = static_cast<std::size_t>(n) * n, bits = static_cast<std::size_t>(n) * words;
        compat_ = WorkBuffer<std::uint32_t>(cells);
        conflict_ = WorkBuffer<std::uint64_t>(bits);
        adjacent_ = WorkBuffer<std::uint64_t>(bits);
        strict_ = WorkBuffer<std::uint64_t>(bits);
        if (!compat_ || !conflict_ || !adjacent_ || !strict_) {
            n_ = words_ = capacity_ = 0;
            return false;
        }
        capacity_ = n;
    }
    n_ = n;
    words_ = words;
    const auto bits = static_cast<std::size_t>(n) * words;
    std::fill_n(conflict_.data(), bits, 0);
    std::fill_n(adjacent_.data(), bits, 0);
    std::fill_n(strict_.data(), bits, 0);
    return true;
}

int AllignB(const tagST_QueryGeoInfo &query, const tagST_TempleGeoInfo &templ, std::span<const Correspondence> list,
            GroupMatrices &matrices, const GeoMapTables &tables) {
    const int n = matrices.Size();
    for (int i = 0; i < n; ++i) {
        matrices.Compat(i, i) = 0;
        const Correspondence &a = list[i];
        for (int j = i + 1; j < n; ++j) {
            const Correspondence &b = list[j];
            std::uint32_t weight = 0;
            bool conflict = a.templ == b.templ || a.query == b.query;
            if (!conflict) {
                const std::uint32_t dt = templ.squared[a.templ][b.templ], dq = query.squared[a.query][b.query];
                const int lt = FloorSqrt(dt), lq = FloorSqrt(dq);
                const int rt1 = templ.rel[a.templ][b.templ], rq1 = query.rel[a.query][b.query];
                const int rt2 = templ.rel[b.templ][a.templ], rq2 = query.rel[b.query][a.query];
                const PairErrors e{FoldedAngleDiff(rt1, rq1), FoldedAngleDiff(rt2, rq2), std::abs(lq - lt),
                                   std::min(lt, lq)};
                const int sum = std::min(lq + lt, kLengthSums - 1);
                conflict = e.e1 > tables.angleTolerance[sum] || e.e2 > tables.angleTolerance[sum] ||
                           e.el > tables.lengthTolerance[sum] ||
                           ClassConflict(tables.classC1, tables.pairP1, tables.t1Angle, tables.t1Length, rt1, rq1,
                                         rt2, rq2, e) ||
                           ClassConflict(tables.classC2, tables.pairP2, tables.t2Angle, tables.t2Length, rt1, rq1,
                                         rt2, rq2, e);
                const bool close = dt >= kMinSquared && dt <= kMaxSquared && dq >= kMinSquared && dq <= kMaxSquared &&
                                   e.e1 <= kMaxAngleError && e.e2 <= kMaxAngleError && e.el <= kMaxLengthError;
                const int w = (28 - e.el) * 24 - 14 * (e.e1 + e.e2);
                if (!conflict && close && w >= 1) weight = static_cast<std::uint32_t>(w);
            }
            matrices.Compat(i, j) = matrices.Compat(j, i) = weight;
            if (conflict) {
                SetBit(matrices.ConflictRow(i), j);
                SetBit(matrices.ConflictRow(j), i);
            }
        }
    }
    return 0;
}

int BuildIdx(GroupMatrices &matrices) {
    const int n = matrices.Size();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (matrices.Compat(i, j) > 0) SetBit(matrices.AdjacentRow(i), j);
    // j is strict for i unless some k is compatible with one of them and in
    // conflict with the other (the diagonals are empty, so k is neither i nor j).
    for (int i = 0; i < n; ++i) {
        ForEachBit(std::span<const std::uint64_t>(matrices.AdjacentRow(i)), [&](int j) {
            bool contradicted = false;
            const auto adjI = matrices.AdjacentRow(i), adjJ = matrices.AdjacentRow(j);
            const auto conI = matrices.ConflictRow(i), conJ = matrices.ConflictRow(j);
            for (int w = 0; w < matrices.Words() && !contradicted; ++w)
                contradicted = (adjI[w] & conJ[w]) | (adjJ[w] & conI[w]);
            if (!contradicted) SetBit(matrices.StrictRow(i), j);
        });
    }
    return 0;
}

}  // namespace ridgematch::geomap
