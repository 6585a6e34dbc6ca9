#include "match/geomap/compatibility.h"

#include <algorithm>
#include <cstdlib>

#include "match/angles.h"

namespace ridgematch::geomap {
namespace {

// Both segments of a compatible pair span 256..48399 squared, that is floor
// lengths 16..219 (220 squared is 48400).
constexpr int kMinSpacedLength = 16;
constexpr int kMaxSpacedLength = 219;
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

struct PairRelation {
    bool conflict;
    std::uint32_t weight;  // 0: not compatible
};

// How the correspondences (ti, qi) and (tj, qj), which share no minutia, relate.
PairRelation Relate(const tagST_QueryGeoInfo &query, const tagST_TempleGeoInfo &templ, const GeoMapTables &tables,
                    int ti, int qi, int tj, int qj) {
    const PairShape &t = templ.pairs[ti][tj], &q = query.pairs[qi][qj];
    const int lt = t.length, lq = q.length, rt1 = t.rel, rq1 = q.rel, rt2 = t.relBack, rq2 = q.relBack;
    const PairErrors e{FoldedAngleDiff(rt1, rq1), FoldedAngleDiff(rt2, rq2), std::abs(lq - lt), std::min(lt, lq)};
    const int sum = std::min(lq + lt, kLengthSums - 1);
    const int angleTolerance = tables.angleTolerance[sum];
    const bool conflict =
        e.e1 > angleTolerance || e.e2 > angleTolerance || e.el > tables.lengthTolerance[sum] ||
        ClassConflict(tables.classC1, tables.pairP1, tables.t1Angle, tables.t1Length, rt1, rq1, rt2, rq2, e) ||
        ClassConflict(tables.classC2, tables.pairP2, tables.t2Angle, tables.t2Length, rt1, rq1, rt2, rq2, e);
    if (conflict || e.e1 > kMaxAngleError || e.e2 > kMaxAngleError || e.el > kMaxLengthError) return {conflict, 0};
    const int w = (28 - e.el) * 24 - 14 * (e.e1 + e.e2);
    const bool spaced = lt >= kMinSpacedLength && lt <= kMaxSpacedLength && lq >= kMinSpacedLength &&
                        lq <= kMaxSpacedLength;
    return {false, spaced && w >= 1 ? static_cast<std::uint32_t>(w) : 0};
}

}  // namespace

bool GroupMatrices::Prepare(int n) {
    const int words = (n + 63) / 64;
    if (n > capacity_) {
        const auto cells = static_cast<std::size_t>(n) * n, bits = static_cast<std::size_t>(n) * words;
        compat_ = WorkBuffer<std::uint32_t>(cells, Uninitialised{});
        conflict_ = WorkBuffer<std::uint64_t>(bits, Uninitialised{});
        adjacent_ = WorkBuffer<std::uint64_t>(bits, Uninitialised{});
        strict_ = WorkBuffer<std::uint64_t>(bits, Uninitialised{});
        if (!compat_ || !conflict_ || !adjacent_ || !strict_) {
            n_ = words_ = capacity_ = 0;
            return false;
        }
        capacity_ = n;
    }
    n_ = n;
    words_ = words;
    for (int i = 0; i < n; ++i) Compat(i, i) = 0;
    // Cleared here rather than when allocated: the buffers serve list after list.
    const auto bits = static_cast<std::size_t>(n) * words;
    std::fill_n(conflict_.data(), bits, 0);
    std::fill_n(adjacent_.data(), bits, 0);
    std::fill_n(strict_.data(), bits, 0);
    return true;
}

void GroupMatrices::ClearCompatibility() { std::fill_n(compat_.data(), static_cast<std::size_t>(n_) * n_, 0); }

int AllignB(const tagST_QueryGeoInfo &query, const tagST_TempleGeoInfo &templ, std::span<const Correspondence> list,
            GroupMatrices &matrices, const GeoMapTables &tables) {
    const int n = matrices.Size();
    std::uint16_t open[kMaxCorrespondences];
    for (int i = 0; i + 1 < n; ++i) {
        const auto ti = list[i].templ, qi = list[i].query;
        // Rows of the i side, read for every j.
        const PairShape *tRow = templ.pairs[ti], *qRow = query.pairs[qi];
        const auto conflicts = matrices.ConflictRow(i);
        const std::uint64_t column = std::uint64_t{1} << (i & 63);
        // Beyond the widest tolerances, and where two entries share a minutia, a
        // pair conflicts whatever its lengths; most pairs do, and telling them
        // without a branch leaves the tables to the few others.
        int opened = 0;
        for (int word = (i + 1) >> 6; word < matrices.Words(); ++word) {
            std::uint64_t bits = 0;  // in a register: a loop through memory would wait on each store
            for (int j = std::max(word * 64, i + 1); j < std::min(word * 64 + 64, n); ++j) {
                const auto tj = list[j].templ, qj = list[j].query;
                const PairShape t = tRow[tj], q = qRow[qj];
                // |lq - lt| > L as one unsigned comparison: lq - lt + L outside 0 .. 2L.
                const bool conflict =
                    (ti == tj) | (qi == qj) | FoldedAngleAbove(t.rel, q.rel, kWidestAngleTolerance) |
                    FoldedAngleAbove(t.relBack, q.relBack, kWidestAngleTolerance) |
                    (static_cast<unsigned>(q.length - t.length + kWidestLengthTolerance) > 2u * kWidestLengthTolerance);
                bits |= std::uint64_t{conflict} << (j & 63);
                matrices.ConflictRow(j)[i >> 6] |= conflict * column;
                open[opened] = static_cast<std::uint16_t>(j);
                opened += !conflict;
            }
            conflicts[word] |= bits;
        }
        for (const std::uint16_t j : std::span(open, static_cast<std::size_t>(opened))) {
            const PairRelation relation = Relate(query, templ, tables, ti, qi, list[j].templ, list[j].query);
            if (relation.conflict) {
                SetBit(conflicts, j);
                SetBit(matrices.ConflictRow(j), i);
            }
            matrices.Compat(i, j) = matrices.Compat(j, i) = relation.weight;
            if (relation.weight > 0) {
                SetBit(matrices.AdjacentRow(i), j);
                SetBit(matrices.AdjacentRow(j), i);
            }
        }
    }
    return 0;
}

int BuildIdx(GroupMatrices &matrices) {
    const int n = matrices.Size();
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
