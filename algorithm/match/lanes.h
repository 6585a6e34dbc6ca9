// Lanes: every data-parallel operation of the comparison, in one place. The inner
// loops of matching test one item against many with branches that no predictor
// can learn; testing a row of items at once and walking the bits of the lanes
// that pass leaves a branch per hit instead of several per item.
//
// Each lane type and operation has two forms. The vector form uses GCC and
// Clang's vector extension, and on x86-64 SSE2 intrinsics for the few operations
// that SSE2 offers whole and the extension cannot name (saturating subtraction,
// moving lanes across, gathering the lanes' signs). The plain form, chosen by
// defining FP_PLAIN_LANES (the CMake option of that name), is ordinary C++ over
// arrays, for a compiler without the extension; both forms must give the same
// results, bit for bit (CI runs the golden test on each). Code outside this header
// names only the types and functions below, never an intrinsic or the extension.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#if !defined(FP_PLAIN_LANES)
#define RIDGEMATCH_VECTOR_LANES 1
#if defined(__SSE2__)
#define RIDGEMATCH_SSE2_LANES 1
#include <emmintrin.h>
#endif
#endif

namespace ridgematch {

inline constexpr int kLanes = 8;  // of Lanes16, the comparison's working width

// ---- Types ----

#if defined(RIDGEMATCH_VECTOR_LANES)

using Lanes16 = std::int16_t __attribute__((vector_size(16)));  // the working lanes of the comparison
using Halves8 = std::uint16_t __attribute__((vector_size(16)));
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using ByteMask16 = std::int8_t __attribute__((vector_size(16)));
using Words4 = std::uint32_t __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

#else

// N values of T side by side, with the element-wise operators of the vector
// extension: a comparison gives all ones (true) or 0 per lane, in the signed type
// of the lanes' width; a scalar operand stands for itself in every lane.
template <class T, int N>
struct PlainLanes {
    T lane[N];

    constexpr T &operator[](int i) { return lane[i]; }
    constexpr T operator[](int i) const { return lane[i]; }
};

namespace lanes_detail {

template <class T, int N, class F>
constexpr PlainLanes<T, N> EachLane(F f) {
    PlainLanes<T, N> out{};
    for (int i = 0; i < N; ++i) out[i] = static_cast<T>(f(i));
    return out;
}

template <class T, int N>
constexpr PlainLanes<T, N> Broadcast(T value) {
    return EachLane<T, N>([value](int) { return value; });
}

}  // namespace lanes_detail

#define RIDGEMATCH_PLAIN_LANEWISE(op)                                                     \
    template <class T, int N>                                                             \
    constexpr PlainLanes<T, N> operator op(PlainLanes<T, N> a, PlainLanes<T, N> b) {      \
        return lanes_detail::EachLane<T, N>([&](int i) { return a[i] op b[i]; });         \
    }                                                                                     \
    template <class T, int N, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>> \
    constexpr PlainLanes<T, N> operator op(PlainLanes<T, N> a, S b) {                     \
        return a op lanes_detail::Broadcast<T, N>(static_cast<T>(b));                     \
    }                                                                                     \
    template <class T, int N, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>> \
    constexpr PlainLanes<T, N> operator op(S a, PlainLanes<T, N> b) {                     \
        return lanes_detail::Broadcast<T, N>(static_cast<T>(a)) op b;                     \
    }                                                                                     \
    template <class T, int N, class B>                                                    \
    constexpr PlainLanes<T, N> &operator op##=(PlainLanes<T, N> &a, B b) {                \
        return a = a op b;                                                                \
    }
RIDGEMATCH_PLAIN_LANEWISE(+)
RIDGEMATCH_PLAIN_LANEWISE(-)
RIDGEMATCH_PLAIN_LANEWISE(*)
RIDGEMATCH_PLAIN_LANEWISE(&)
RIDGEMATCH_PLAIN_LANEWISE(|)
RIDGEMATCH_PLAIN_LANEWISE(^)
#undef RIDGEMATCH_PLAIN_LANEWISE

#define RIDGEMATCH_PLAIN_COMPARISON(op)                                                                        \
    template <class T, int N>                                                                                  \
    constexpr PlainLanes<std::make_signed_t<T>, N> operator op(PlainLanes<T, N> a, PlainLanes<T, N> b) {       \
        return lanes_detail::EachLane<std::make_signed_t<T>, N>([&](int i) { return a[i] op b[i] ? -1 : 0; }); \
    }                                                                                                          \
    template <class T, int N, class S, class = std::enable_if_t<std::is_arithmetic_v<S>>>                      \
    constexpr PlainLanes<std::make_signed_t<T>, N> operator op(PlainLanes<T, N> a, S b) {                      \
        return a op lanes_detail::Broadcast<T, N>(static_cast<T>(b));                                          \
    }
RIDGEMATCH_PLAIN_COMPARISON(==)
RIDGEMATCH_PLAIN_COMPARISON(!=)
RIDGEMATCH_PLAIN_COMPARISON(<)
RIDGEMATCH_PLAIN_COMPARISON(>)
RIDGEMATCH_PLAIN_COMPARISON(<=)
RIDGEMATCH_PLAIN_COMPARISON(>=)
#undef RIDGEMATCH_PLAIN_COMPARISON

template <class T, int N>
constexpr PlainLanes<T, N> operator-(PlainLanes<T, N> a) {
    return lanes_detail::EachLane<T, N>([&](int i) { return -a[i]; });
}
template <class T, int N>
constexpr PlainLanes<T, N> operator~(PlainLanes<T, N> a) {
    return lanes_detail::EachLane<T, N>([&](int i) { return ~a[i]; });
}
template <class T, int N>
constexpr PlainLanes<T, N> operator>>(PlainLanes<T, N> a, int shift) {
    return lanes_detail::EachLane<T, N>([&](int i) { return a[i] >> shift; });
}
template <class T, int N>
constexpr PlainLanes<T, N> operator<<(PlainLanes<T, N> a, int shift) {
    return lanes_detail::EachLane<T, N>([&](int i) { return a[i] << shift; });
}

using Lanes16 = PlainLanes<std::int16_t, 8>;
using Halves8 = PlainLanes<std::uint16_t, 8>;
using Bytes16 = PlainLanes<std::uint8_t, 16>;
using ByteMask16 = PlainLanes<std::int8_t, 16>;
using Words4 = PlainLanes<std::uint32_t, 4>;
using Ints4 = PlainLanes<std::int32_t, 4>;

#endif

// Lanes 0..7.
inline constexpr Lanes16 kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};

// ---- Forming and mixing lanes ----

// Every lane `value`.
template <class V = Lanes16>
constexpr V Splat(auto value) {
    using Element = std::remove_cvref_t<decltype(V{}[0])>;
#if defined(RIDGEMATCH_VECTOR_LANES)
    return V{} + static_cast<Element>(value);
#else
    V v{};
    for (auto &lane : v.lane) lane = static_cast<Element>(value);
    return v;
#endif
}

// Lane by lane, a where `mask` is all ones and b where it is 0 (a comparison's
// lanes are one or the other).
template <class V, class Mask>
constexpr V Select(Mask mask, V a, V b) {
    static_assert(sizeof(Mask) == sizeof(V));
#if defined(RIDGEMATCH_VECTOR_LANES)
    const V ones = reinterpret_cast<V>(mask);
    return (a & ones) | (b & ~ones);
#else
    V v{};
    for (std::size_t i = 0; i < std::size(v.lane); ++i) v[i] = mask[i] ? a[i] : b[i];
    return v;
#endif
}

// Lane i of the result is lane I_i of v.
template <int... I, class V>
constexpr V Shuffle(V v) {
#if defined(RIDGEMATCH_VECTOR_LANES)
    return __builtin_shufflevector(v, v, I...);
#else
    const int from[] = {I...};
    V out{};
    for (std::size_t i = 0; i < std::size(from); ++i) out[i] = v[from[i]];
    return out;
#endif
}

// A lane vector read from or written to memory of any alignment.
template <class V>
V Load(const void *p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
void Store(void *p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// Eight bytes from `p` (any alignment), widened to lanes.
inline Lanes16 LoadBytes(const std::uint8_t *p) {
#if defined(RIDGEMATCH_SSE2_LANES)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return reinterpret_cast<Lanes16>(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#elif defined(RIDGEMATCH_VECTOR_LANES)
    using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
    return __builtin_convertvector(Load<Bytes8>(p), Lanes16);
#else
    Lanes16 v{};
    for (int i = 0; i < kLanes; ++i) v[i] = p[i];
    return v;
#endif
}

// Eight bytes from `p` in bytes 0..7, the others 0.
inline Bytes16 LoadEightBytes(const std::uint8_t *p) {
#if defined(RIDGEMATCH_SSE2_LANES)
    return reinterpret_cast<Bytes16>(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
#else
    Bytes16 bytes{};
    std::memcpy(&bytes, p, 8);
    return bytes;
#endif
}

// The four-byte words at row[at[0]] .. row[at[3]].
template <class Word>
Words4 GatherWords(const Word *row, const std::uint8_t *at) {
    static_assert(sizeof(Word) == 4 && std::is_trivially_copyable_v<Word>);
#if defined(RIDGEMATCH_SSE2_LANES)
    auto word = [&](int k) { return _mm_loadu_si32(row + at[k]); };
    return reinterpret_cast<Words4>(
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(0), word(1)), _mm_unpacklo_epi32(word(2), word(3))));
#else
    auto word = [&](int k) { return std::bit_cast<std::uint32_t>(row[at[k]]); };
    return Words4{word(0), word(1), word(2), word(3)};
#endif
}

// Lane s of the result is lane s + 1 (NextLane) or s - 1 (PreviousLane) of v,
// around the circle of eight.
inline Lanes16 NextLane(Lanes16 v) {
#if defined(RIDGEMATCH_SSE2_LANES)
    const __m128i m = reinterpret_cast<__m128i>(v);
    return reinterpret_cast<Lanes16>(_mm_or_si128(_mm_srli_si128(m, 2), _mm_slli_si128(m, 14)));
#else
    return Shuffle<1, 2, 3, 4, 5, 6, 7, 0>(v);
#endif
}
inline Lanes16 PreviousLane(Lanes16 v) {
#if defined(RIDGEMATCH_SSE2_LANES)
    const __m128i m = reinterpret_cast<__m128i>(v);
    return reinterpret_cast<Lanes16>(_mm_or_si128(_mm_slli_si128(m, 2), _mm_srli_si128(m, 14)));
#else
    return Shuffle<7, 0, 1, 2, 3, 4, 5, 6>(v);
#endif
}

// ---- Arithmetic ----

// In the vector forms the choice is made on the comparison itself, the
// extension's own spelling of a magnitude, maximum or minimum; a choice through
// Select's mask is a blend to it.
inline constexpr Lanes16 Abs(Lanes16 v) {
#if defined(RIDGEMATCH_VECTOR_LANES)
    return v < 0 ? -v : v;
#else
    return Select(v < 0, -v, v);
#endif
}
inline constexpr Lanes16 Max(Lanes16 a, Lanes16 b) {
#if defined(RIDGEMATCH_VECTOR_LANES)
    return a > b ? a : b;
#else
    return Select(a > b, a, b);
#endif
}
inline constexpr Lanes16 Min(Lanes16 a, Lanes16 b) {
#if defined(RIDGEMATCH_VECTOR_LANES)
    return a < b ? a : b;
#else
    return Select(a < b, a, b);
#endif
}
// Abs for one value, so that a rule written once serves lanes and scalars.
inline constexpr int Abs(int v) { return v < 0 ? -v : v; }

// How far each lane exceeds `limit`, 0 where it does not.
inline Bytes16 Excess(Bytes16 x, std::uint8_t limit) {
#if defined(RIDGEMATCH_SSE2_LANES)
    return reinterpret_cast<Bytes16>(
        _mm_subs_epu8(reinterpret_cast<__m128i>(x), _mm_set1_epi8(static_cast<char>(limit))));
#else
    return Select(x > limit, x - limit, Bytes16{});
#endif
}
inline Halves8 Excess(Halves8 x, std::uint16_t limit) {
#if defined(RIDGEMATCH_SSE2_LANES)
    return reinterpret_cast<Halves8>(
        _mm_subs_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(static_cast<short>(limit))));
#else
    return Select(x > limit, x - limit, Halves8{});
#endif
}

// ---- Across the lanes ----

// The least lane.
inline int LeastLane(Lanes16 v) {
    int least = v[0];
    for (int lane = 1; lane < kLanes; ++lane) least = least < v[lane] ? least : v[lane];
    return least;
}

// The sums of the lanes of a and of b, folded together (no sum may exceed 16 bits).
struct LaneSums {
    int a, b;
};
inline LaneSums SumLanes(Lanes16 a, Lanes16 b) {
#if defined(RIDGEMATCH_VECTOR_LANES)
    Lanes16 sums = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                   __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    sums += Shuffle<2, 3, 0, 1, 6, 7, 4, 5>(sums);
    sums += Shuffle<1, 0, 3, 2, 5, 4, 7, 6>(sums);
    return {sums[0], sums[4]};
#else
    LaneSums sums{0, 0};
    for (int lane = 0; lane < kLanes; ++lane) sums.a += a[lane], sums.b += b[lane];
    return {static_cast<std::int16_t>(sums.a), static_cast<std::int16_t>(sums.b)};
#endif
}

// Lanes that are all ones (a comparison's true) to bits: bit i for lane i.
inline std::uint32_t LaneBits(Lanes16 mask) {
#if defined(RIDGEMATCH_SSE2_LANES)
    const __m128i m = reinterpret_cast<__m128i>(mask);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
#else
    std::uint32_t bits = 0;
    for (int lane = 0; lane < kLanes; ++lane) bits |= static_cast<std::uint32_t>(mask[lane] & 1) << lane;
    return bits;
#endif
}
inline std::uint32_t LaneBits(Ints4 mask) {
#if defined(RIDGEMATCH_SSE2_LANES)
    return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(mask))));
#else
    std::uint32_t bits = 0;
    for (int lane = 0; lane < 4; ++lane) bits |= static_cast<std::uint32_t>(mask[lane] & 1) << lane;
    return bits;
#endif
}
inline std::uint32_t LaneBits(ByteMask16 mask) {
#if defined(RIDGEMATCH_SSE2_LANES)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
#else
    std::uint32_t bits = 0;
    for (int lane = 0; lane < 16; ++lane) bits |= static_cast<std::uint32_t>(mask[lane] & 1) << lane;
    return bits;
#endif
}
// Eight lanes held as two masks of four, low (lanes 0..3) and high (4..7), to
// bits 0..7, leaving out the lanes whose byte (0..7) of `except` is all ones.
inline std::uint32_t LaneBits(Ints4 low, Ints4 high, ByteMask16 except) {
#if defined(RIDGEMATCH_SSE2_LANES)
    const __m128i halves = _mm_packs_epi32(reinterpret_cast<__m128i>(low), reinterpret_cast<__m128i>(high));
    const __m128i bytes = _mm_packs_epi16(halves, _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(reinterpret_cast<__m128i>(except), bytes)));
#else
    return (LaneBits(low) | LaneBits(high) << 4) & ~LaneBits(except) & 0xFF;
#endif
}

}  // namespace ridgematch

#undef RIDGEMATCH_VECTOR_LANES
#undef RIDGEMATCH_SSE2_LANES
