#include "match/geomap/compatibility.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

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

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// Bits 0 .. k - 1 of a word, for k in 0 .. 64.
std::uint64_t BitsBelow(int k) { return k >= 64 ? kAllBits : (std::uint64_t{1} << k) - 1; }

using Words4 = std::uint32_t __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using ByteMask16 = std::int8_t __attribute__((vector_size(16)));
using Halves8 = std::uint16_t __attribute__((vector_size(16)));

static_assert(sizeof(PairShape) == 4 && std::endian::native == std::endian::little,
              "a pair's shape is read as one word: length in the low half, the angles in the high bytes");

// How far each lane exceeds `limit` (0 where it does not), in unsigned bytes or
// halves.
Bytes16 Excess(Bytes16 x, std::uint8_t limit) {
#if defined(__SSE2__)
    return reinterpret_cast<Bytes16>(
        _mm_subs_epu8(reinterpret_cast<__m128i>(x), _mm_set1_epi8(static_cast<char>(limit))));
#else
    return x > limit ? x - limit : Bytes16{};
#endif
}
Halves8 Excess(Halves8 x, std::uint16_t limit) {
#if defined(__SSE2__)
    return reinterpret_cast<Halves8>(
        _mm_subs_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(static_cast<short>(limit))));
#else
    return x > limit ? x - limit : Halves8{};
#endif
}

// The early conflict test of one entry against eight others at a time: beyond
// the widest tolerances, or sharing a minutia with it, a pair conflicts whatever
// its lengths. Most pairs do; the few others go to the tables.
class PrefilterRow {
public:
    PrefilterRow(const PairShape *templateRow, const PairShape *queryRow, int ti, int qi)
        : templateRow_(templateRow),
          queryRow_(queryRow),
          ti_(Bytes16{} + static_cast<std::uint8_t>(ti)),
          qi_(Bytes16{} + static_cast<std::uint8_t>(qi)) {}

    // Lane bits of the eight entries at `templateOf` / `queryOf` that pass.
    std::uint32_t OpenLanes(const std::uint8_t *templateOf, const std::uint8_t *queryOf) const {
        const Ints4 low = Within(Gather(templateRow_, templateOf), Gather(queryRow_, queryOf));
        const Ints4 high = Within(Gather(templateRow_, templateOf + 4), Gather(queryRow_, queryOf + 4));
        return Passing(low, high, (LoadEight(templateOf) == ti_) | (LoadEight(queryOf) == qi_));
    }

private:
    // Eight bytes from `p` in bytes 0..7, the others 0.
    static Bytes16 LoadEight(const std::uint8_t *p) {
#if defined(__SSE2__)
        return reinterpret_cast<Bytes16>(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
#else
        Bytes16 bytes{};
        std::memcpy(&bytes, p, kLanes);
        return bytes;
#endif
    }

    static Words4 Gather(const PairShape *row, const std::uint8_t *at) {
#if defined(__SSE2__)
        // Each shape loaded straight into a vector register, not through a
        // general one.
        auto word = [&](int k) { return _mm_loadu_si32(row + at[k]); };
        return reinterpret_cast<Words4>(
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(0), word(1)), _mm_unpacklo_epi32(word(2), word(3))));
#else
        auto word = [&](int k) { return std::bit_cast<std::uint32_t>(row[at[k]]); };
        return Words4{word(0), word(1), word(2), word(3)};
#endif
    }

    // All ones in the lanes whose angle errors and length gap lie within the
    // widest tolerances, by the same shifted unsigned tests as FoldedAngleAbove,
    // the angles a byte each and the length in the low half.
    static Ints4 Within(Words4 t, Words4 q) {
        const Bytes16 angles = reinterpret_cast<Bytes16>(t) - reinterpret_cast<Bytes16>(q) + kWidestAngleTolerance;
        const Halves8 length =
            reinterpret_cast<Halves8>(q) - reinterpret_cast<Halves8>(t) + kWidestLengthTolerance;
        const Words4 excess = (reinterpret_cast<Words4>(Excess(angles, 2 * kWidestAngleTolerance)) & 0xFFFF0000u) |
                              (reinterpret_cast<Words4>(Excess(length, 2 * kWidestLengthTolerance)) & 0xFFFFu);
        return excess == 0;
    }

    // Bits 0..7 of the lanes within (low: 0..3, high: 4..7) and not sharing a
    // minutia (bytes 0..7 of `shared`).
    static std::uint32_t Passing(Ints4 low, Ints4 high, ByteMask16 shared) {
#if defined(__SSE2__)
        const __m128i within = _mm_packs_epi16(
            _mm_packs_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(high)), _mm_setzero_si128());
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_andnot_si128(reinterpret_cast<__m128i>(shared), within)));
#else
        std::uint32_t bits = 0;
        for (int lane = 0; lane < kLanes; ++lane)
            bits |= static_cast<std::uint32_t>((lane < 4 ? low[lane] : high[lane - 4]) & ~shared[lane] & 1) << lane;
        return bits;
#endif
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
    // Most lists fit one or two words of bits: with the count known the row
    // loops unroll.
    switch (matrices.Words()) {
    case 1: MarkStrict<1>(matrices); break;
    case 2: MarkStrict<2>(matrices); break;
    default: MarkStrict<0>(matrices); break;
    }
    return 0;
}

}  // namespace ridgematch::geomap
