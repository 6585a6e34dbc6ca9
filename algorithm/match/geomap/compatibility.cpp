#include "match/geomap/compatibility.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "match/angles.h"
#include "match/lanes.h"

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

// The compatibility weight of a pair within every tolerance: the closer its
// segments agree, the heavier.
constexpr int PairWeight(const PairErrors &e) { return (28 - e.el) * 24 - 14 * (e.e1 + e.e2); }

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
    const int w = PairWeight(e);
    const bool spaced =
        lt >= kMinSpacedLength && lt <= kMaxSpacedLength && lq >= kMinSpacedLength && lq <= kMaxSpacedLength;
    return {false, spaced && w >= 1 ? static_cast<std::uint32_t>(w) : 0};
}

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// Bits 0 .. k - 1 of a word, for k in 0 .. 64.
std::uint64_t BitsBelow(int k) { return k >= 64 ? kAllBits : (std::uint64_t{1} << k) - 1; }

static_assert(sizeof(PairShape) == 4 && std::endian::native == std::endian::little,
              "a pair's shape is read as one word: length in the low half, the angles in the high bytes");

// The early conflict test of one entry against eight others at a time: beyond
// the widest tolerances, or sharing a minutia with it, a pair conflicts whatever
// its lengths. Most pairs do; the few others go to the tables.
class PrefilterRow {
public:
    PrefilterRow(const PairShape *templateRow, const PairShape *queryRow, int ti, int qi)
        : templateRow_(templateRow), queryRow_(queryRow), ti_(Splat<Bytes16>(ti)), qi_(Splat<Bytes16>(qi)) {}

    // Lane bits of the eight entries at `templateOf` / `queryOf` that pass.
    std::uint32_t OpenLanes(const std::uint8_t *templateOf, const std::uint8_t *queryOf) const {
        const Ints4 low = Within(GatherWords(templateRow_, templateOf), GatherWords(queryRow_, queryOf));
        const Ints4 high = Within(GatherWords(templateRow_, templateOf + 4), GatherWords(queryRow_, queryOf + 4));
        const ByteMask16 shared = (LoadEightBytes(templateOf) == ti_) | (LoadEightBytes(queryOf) == qi_);
        return LaneBits(low, high, shared);
    }

private:
    // All ones in the lanes whose angle errors and length gap lie within the
    // widest tolerances, by the same shifted unsigned tests as FoldedAngleAbove,
    // the angles a byte each and the length in the low half.
    static Ints4 Within(Words4 t, Words4 q) {
        const Bytes16 angles = std::bit_cast<Bytes16>(t) - std::bit_cast<Bytes16>(q) + kWidestAngleTolerance;
        const Halves8 length = std::bit_cast<Halves8>(q) - std::bit_cast<Halves8>(t) + kWidestLengthTolerance;
        const Words4 excess = (std::bit_cast<Words4>(Excess(angles, 2 * kWidestAngleTolerance)) & 0xFFFF0000u) |
                              (std::bit_cast<Words4>(Excess(length, 2 * kWidestLengthTolerance)) & 0xFFFFu);
        return excess == 0;
    }

    const PairShape *templateRow_, *queryRow_;
    Bytes16 ti_, qi_;
};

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
    std::fill_n(adjacent_.data(), bits, 0);
    std::fill_n(strict_.data(), bits, 0);
    return true;
}

void GroupMatrices::FillConflicts() {
    std::fill_n(conflict_.data(), static_cast<std::size_t>(n_) * words_, ~std::uint64_t{0});
}

void GroupMatrices::ClearCompatibility() { std::fill_n(compat_.data(), static_cast<std::size_t>(n_) * n_, 0); }

int AllignB(const tagST_QueryGeoInfo &query, const tagST_TempleGeoInfo &templ, std::span<const Correspondence> list,
            GroupMatrices &matrices, const GeoMapTables &tables) {
    const int n = matrices.Size(), words = matrices.Words();
    // The minutiae of every entry as bytes, padded to whole blocks of lanes with
    // minutia 0 so that a block past the end reads valid rows.
    std::uint8_t templateOf[kMaxCorrespondences + kLanes], queryOf[kMaxCorrespondences + kLanes];
    for (int j = 0; j < n; ++j) {
        templateOf[j] = static_cast<std::uint8_t>(list[j].templ);
        queryOf[j] = static_cast<std::uint8_t>(list[j].query);
    }
    std::fill_n(templateOf + n, kLanes, 0);
    std::fill_n(queryOf + n, kLanes, 0);
    // Conflicts are symmetric and most pairs conflict: each row writes its own
    // upper part, and the lower parts start as conflicts and lose only the few
    // pairs found compatible, instead of a scattered store per pair.
    matrices.FillConflicts();
    for (int i = 0; i < n; ++i) {
        const int ti = templateOf[i], qi = queryOf[i];
        const auto conflicts = matrices.ConflictRow(i);
        const PrefilterRow row(templ.pairs[ti], query.pairs[qi], ti, qi);
        for (int word = i >> 6; word < words; ++word) {
            const int base = word * 64;
            // Entries after i and before n; in i's own word, the bits below i are
            // kept (written by earlier rows) and i's own is cleared.
            const bool own = word == i >> 6;
            const std::uint64_t inRange = (own ? kAllBits << (i & 63) << 1 : kAllBits) & BitsBelow(n - base);
            const std::uint64_t below = own ? BitsBelow(i & 63) : 0;
            std::uint64_t open = 0;
            for (int j = std::max(base, (i + 1) & ~(kLanes - 1)); j < std::min(base + 64, n); j += kLanes)
                open |= std::uint64_t{row.OpenLanes(templateOf + j, queryOf + j)} << (j - base);
            open &= inRange;
            conflicts[word] = (conflicts[word] & below) | (inRange & ~open);
            for (; open != 0; open &= open - 1) {
                const int j = base + std::countr_zero(open);
                const PairRelation relation = Relate(query, templ, tables, ti, qi, templateOf[j], queryOf[j]);
                if (relation.conflict)
                    SetBit(conflicts, j);
                else
                    ClearBit(matrices.ConflictRow(j), i);
                matrices.Compat(i, j) = matrices.Compat(j, i) = relation.weight;
                if (relation.weight > 0) {
                    SetBit(matrices.AdjacentRow(i), j);
                    SetBit(matrices.AdjacentRow(j), i);
                }
            }
        }
    }
    return 0;
}

namespace {

// The strict relation over rows of FixedWords words (when not 0) or of any
// length.
template <int FixedWords>
void MarkStrict(GroupMatrices &matrices) {
    const int n = matrices.Size(), words = FixedWords > 0 ? FixedWords : matrices.Words();
    // j is strict for i unless some k is compatible with one of them and in
    // conflict with the other (the diagonals are empty, so k is neither i nor j).
    // Both relations are symmetric, and so is that test: each pair is tested once.
    for (int i = 0; i < n; ++i) {
        const auto adjI = matrices.AdjacentRow(i), conI = matrices.ConflictRow(i);
        for (int word = (i + 1) >> 6; word < words; ++word) {
            std::uint64_t later = adjI[word];
            if (word == (i + 1) >> 6) later &= kAllBits << ((i + 1) & 63);
            for (; later != 0; later &= later - 1) {
                const int j = word * 64 + std::countr_zero(later);
                const auto adjJ = matrices.AdjacentRow(j), conJ = matrices.ConflictRow(j);
                std::uint64_t contradicted = 0;
                for (int w = 0; w < words; ++w) contradicted |= (adjI[w] & conJ[w]) | (adjJ[w] & conI[w]);
                if (contradicted == 0) {
                    SetBit(matrices.StrictRow(i), j);
                    SetBit(matrices.StrictRow(j), i);
                }
            }
        }
    }
}

}  // namespace

int BuildIdx(GroupMatrices &matrices) {
    // Most lists fit one or two words of bits: rows of those lengths get loops
    // of a fixed count.
    switch (matrices.Words()) {
    case 1:
        MarkStrict<1>(matrices);
        break;
    case 2:
        MarkStrict<2>(matrices);
        break;
    default:
        MarkStrict<0>(matrices);
        break;
    }
    return 0;
}

}  // namespace ridgematch::geomap
