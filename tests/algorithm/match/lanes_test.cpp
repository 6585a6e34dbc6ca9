// The lane operations against their lane-by-lane definitions, over random lanes.
// This suite also runs on the plain build (FP_PLAIN_LANES), so both forms are
// held to the same definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "match/lanes.h"

namespace ridgematch {
namespace {

// The caller names V and T is deduced from the array, whose size must match the lanes of V
// exactly: eight int16_t values for the 16-byte Lanes16.
template <class V, class T>
V Lanes(const std::array<T, sizeof(V) / sizeof(T)> &values) {
    return Load<V>(values.data());
}

class LanesTest : public ::testing::Test {
protected:
    template <class T, std::size_t N>
    std::array<T, N> Random(int low, int high) {
        std::array<T, N> values;
        // Drawn as int and then narrowed, because the standard distribution is not defined for
        // 8-bit types; low and high must therefore fit T.
        for (T &v : values) v = static_cast<T>(std::uniform_int_distribution(low, high)(random_));
        return values;
    }
    // The seed is fixed and gtest builds a new fixture for each test, so a test draws the same
    // values whichever tests ran before it.
    std::mt19937 random_{15};
};

TEST_F(LanesTest, SixteenBitLanesFollowTheirDefinitions) {
    for (int round = 0; round < 2000; ++round) {
        // Small values now and then, so that equal lanes and zero masks occur.
        const int reach = round % 2 == 0 ? 3 : 32767;
        // The range is symmetric, so -32768, whose magnitude does not fit 16 bits, is not drawn.
        const auto a = Random<std::int16_t, 8>(-reach, reach), b = Random<std::int16_t, 8>(-reach, reach);
        const Lanes16 va = Lanes<Lanes16>(a), vb = Lanes<Lanes16>(b);
        const Lanes16 greater = va > vb, next = NextLane(va), previous = PreviousLane(va);
        const Lanes16 max = Max(va, vb), min = Min(va, vb), abs = Abs(va), chosen = Select(greater, vb, va);
        const Lanes16 shuffled = Shuffle<3, 3, 0, 7, 1, 2, 6, 5>(va);
        std::uint32_t bits = 0;
        int sumA = 0, sumB = 0;
        for (int i = 0; i < kLanes; ++i) {
            // A true lane has all its bits set, which reads as -1 in a signed lane.
            ASSERT_EQ(greater[i], a[i] > b[i] ? -1 : 0);
            // Neighbours wrap around: lane 7 is followed by lane 0. Adding kLanes before
            // subtracting 1 keeps the index for lane 0 at 7 instead of -1.
            ASSERT_EQ(next[i], a[(i + 1) % kLanes]);
            ASSERT_EQ(previous[i], a[(i + kLanes - 1) % kLanes]);
            ASSERT_EQ(max[i], std::max(a[i], b[i]));
            ASSERT_EQ(min[i], std::min(a[i], b[i]));
            ASSERT_EQ(abs[i], static_cast<std::int16_t>(a[i] < 0 ? -a[i] : a[i]));
            // Select takes its second argument where the mask is set and its third elsewhere, so
            // this yields the smaller value: 5 and 2 give 2.
            ASSERT_EQ(chosen[i], a[i] > b[i] ? b[i] : a[i]);
            bits |= static_cast<std::uint32_t>(a[i] > b[i]) << i;
            sumA += a[i], sumB += b[i];
        }
        // Must repeat the template arguments of Shuffle above. Lane 3 is taken twice and lane 4
        // not at all, so more than plain permutations is covered.
        const int from[] = {3, 3, 0, 7, 1, 2, 6, 5};
        for (int i = 0; i < kLanes; ++i) ASSERT_EQ(shuffled[i], a[from[i]]);
        ASSERT_EQ(LaneBits(greater), bits);
        ASSERT_EQ(LeastLane(va), *std::ranges::min_element(a));
        const LaneSums sums = SumLanes(va, vb);
        // Sums wrap to 16 bits: eight lanes of 32767 add up to 262136, which is kept as -8.
        ASSERT_EQ(sums.a, static_cast<std::int16_t>(sumA));
        ASSERT_EQ(sums.b, static_cast<std::int16_t>(sumB));
    }
}

TEST_F(LanesTest, LoadsAndGathersTakeTheBytesAndWordsNamed) {
    const auto bytes = Random<std::uint8_t, 24>(0, 255);
    const Lanes16 widened = LoadBytes(bytes.data() + 5);
    const Bytes16 eight = LoadEightBytes(bytes.data() + 3);
    // Bytes widen without a sign, so 200 stays 200 and does not become -56.
    for (int i = 0; i < kLanes; ++i) EXPECT_EQ(widened[i], bytes[5 + i]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(eight[i], i < 8 ? bytes[3 + i] : 0);
    const auto words = Random<std::uint32_t, 16>(0, 1 << 30);
    // Out of order and with 9 repeated; 15 is the last word of the table.
    const std::uint8_t at[] = {9, 0, 15, 9};
    const Words4 gathered = GatherWords(words.data(), at);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(gathered[i], words[at[i]]);
}

TEST_F(LanesTest, ExcessAndMaskBitsOfNarrowAndWideLanes) {
    for (int round = 0; round < 500; ++round) {
        const auto bytes = Random<std::uint8_t, 16>(0, 255);
        const auto halves = Random<std::uint16_t, 8>(0, 65535);
        const auto words = Random<std::uint32_t, 4>(0, 3);
        const Bytes16 byteExcess = Excess(Lanes<Bytes16>(bytes), 68);
        const Halves8 halfExcess = Excess(Lanes<Halves8>(halves), 70);
        std::uint32_t byteBits = 0, wordBits = 0;
        for (int i = 0; i < 16; ++i) {
            // The subtraction stops at zero: a byte of 60 gives 0, not the 248 it would wrap to.
            ASSERT_EQ(byteExcess[i], bytes[i] > 68 ? bytes[i] - 68 : 0);
            byteBits |= static_cast<std::uint32_t>(bytes[i] > 127) << i;
        }
        for (int i = 0; i < 8; ++i) ASSERT_EQ(halfExcess[i], halves[i] > 70 ? halves[i] - 70 : 0);
        for (int i = 0; i < 4; ++i) wordBits |= static_cast<std::uint32_t>(words[i] == 2) << i;
        // The comparison has to be unsigned, since a signed one would read 200 as -56 and miss it.
        ASSERT_EQ(LaneBits(Lanes<Bytes16>(bytes) > 127), byteBits);
        ASSERT_EQ(LaneBits(Lanes<Words4>(words) == Splat<Words4>(2)), wordBits);
        // Eight lanes as two masks of four, less those of a byte mask.
        const auto more = Random<std::uint32_t, 4>(0, 3);
        const Ints4 low = Lanes<Words4>(words) == Splat<Words4>(2), high = Lanes<Words4>(more) == Splat<Words4>(1);
        std::uint32_t expected = 0;
        for (int i = 0; i < kLanes; ++i) {
            const bool set = i < 4 ? words[i] == 2 : more[i - 4] == 1;
            expected |= static_cast<std::uint32_t>(set && bytes[i] <= 127) << i;
        }
        // The first mask supplies bits 0 to 3, the second bits 4 to 7, and a set byte lane clears
        // its bit. Only the first eight of the sixteen byte lanes count.
        ASSERT_EQ(LaneBits(low, high, Lanes<Bytes16>(bytes) > 127), expected);
    }
}

}  // namespace
}  // namespace ridgematch
