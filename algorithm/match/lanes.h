// Eight 16-bit lanes for the comparison's data-parallel tests: GCC and Clang's
// vector extension, which compiles to SSE2 on x86-64 and NEON on AArch64. The
// inner loops of matching test one item against many with branches that no
// predictor can learn; testing eight at a time and walking the bits of the
// lanes that pass leaves a branch per hit instead of several per item.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ridgematch {

inline constexpr int kLanes = 8;

using Lanes16 = std::int16_t __attribute__((vector_size(16)));

// Lanes 0..7.
inline constexpr Lanes16 kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};

// Every lane `value`.
inline Lanes16 Splat(int value) { return Lanes16{} + static_cast<std::int16_t>(value); }

// Eight bytes from `p` (any alignment), widened to lanes.
inline Lanes16 LoadBytes(const std::uint8_t *p) {
#if defined(__SSE2__)
    // One load and one unpack; GCC compiles the generic form below to six steps.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return reinterpret_cast<Lanes16>(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
    Bytes8 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return __builtin_convertvector(bytes, Lanes16);
#endif
}

inline Lanes16 Abs(Lanes16 v) { return v < 0 ? -v : v; }

inline Lanes16 Max(Lanes16 a, Lanes16 b) { return a > b ? a : b; }

// Lane s of the result is lane s + 1 (NextLane) or s - 1 (PreviousLane) of v,
// around the circle of eight.
inline Lanes16 NextLane(Lanes16 v) {
#if defined(__SSE2__)
    const __m128i m = reinterpret_cast<__m128i>(v);
    return reinterpret_cast<Lanes16>(_mm_or_si128(_mm_srli_si128(m, 2), _mm_slli_si128(m, 14)));
#else
    return __builtin_shufflevector(v, v, 1, 2, 3, 4, 5, 6, 7, 0);
#endif
}
inline Lanes16 PreviousLane(Lanes16 v) {
#if defined(__SSE2__)
    const __m128i m = reinterpret_cast<__m128i>(v);
    return reinterpret_cast<Lanes16>(_mm_or_si128(_mm_slli_si128(m, 2), _mm_srli_si128(m, 14)));
#else
    return __builtin_shufflevector(v, v, 7, 0, 1, 2, 3, 4, 5, 6);
#endif
}

// Lanes that are all ones (a comparison's true) to bits 0..7.
inline std::uint32_t LaneBits(Lanes16 mask) {
#if defined(__SSE2__)
    const __m128i m = reinterpret_cast<__m128i>(mask);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(m, _mm_setzero_si128())));
#else
    std::uint32_t bits = 0;
    for (int lane = 0; lane < kLanes; ++lane) bits |= static_cast<std::uint32_t>(mask[lane] & 1) << lane;
    return bits;
#endif
}

}  // namespace ridgematch
