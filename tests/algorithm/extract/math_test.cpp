/*
 * Checks the integer math helpers against worked values, against the C library and against rules
 * that a result must meet. The square root and arctangent functions are tested through a fixture
 * that sets up the constant tables before each test; the table test reads the arctangent tables
 * directly, and the sort tests use local arrays. Written-out values pin the edge cases, while the
 * loops cover whole ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "math/arctangent.h"
#include "math/integer_sqrt.h"
#include "math/key_sort.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

class IntegerMath : public ::testing::Test {
protected:
    void SetUp() override { UseConstantTables(); }
};

TEST_F(IntegerMath, SquareRootWorkedValues) {
    // Negative input gives -1 and results stop at 255. 65025 is 255 * 255, so 65024 is the last
    // input with root 254.
    const std::pair<int, int> cases[] = {{-1, -1},     {0, 0},         {3, 1},        {4, 2},        {65024, 254},
                                         {65025, 255}, {1000000, 255}, {INT_MIN, -1}, {INT_MAX, 255}};
    for (auto [v, root] : cases) EXPECT_EQ(GetSqrt(v), root) << v;
}

TEST_F(IntegerMath, SquareRootIsTheFloorRootEverywhere) {
    // The range runs past 256 * 256 = 65536, where the floor root exceeds 255 and the cap decides.
    for (int v = 0; v < 70000; ++v) {
        const int expected = std::min(255, static_cast<int>(std::sqrt(static_cast<double>(v))));
        ASSERT_EQ(GetSqrt(v), expected) << v;
    }
}

TEST_F(IntegerMath, ArctangentWorkedValues) {
    struct Case {
        int x0, y0, x1, y1, expected;
    };
    // A full turn is 240 steps of 1.5 degrees: (2, 1) lies at 26.57 degrees, or 17.7 steps, and
    // rounds to 18. (1000, -1) rounds up to a full turn and must come out as 0, not 240. Two equal
    // points give 180.
    const Case cases240[] = {{0, 0, 1, 0, 0},   {0, 0, 0, 1, 60},    {0, 0, -1, 0, 120},   {0, 0, 0, -1, 180},
                             {0, 0, 0, 0, 180}, {0, 0, 1000, -1, 0}, {5, 5, 6, 4, 210},    {5, 5, 4, 6, 90},
                             {5, 5, 4, 4, 150}, {0, 0, 2, 1, 18},    {0, 0, -200, -1, 120}};
    for (const Case &c : cases240)
        EXPECT_EQ(Calc_ATan_240(c.x0, c.y0, c.x1, c.y1), c.expected) << c.x1 - c.x0 << "," << c.y1 - c.y0;
    const Case cases256[] = {{0, 0, 1, 1, 32},  {0, 0, -1, 0, 128}, {0, 0, 0, -5, 192},
                             {0, 0, 0, 0, 192}, {0, 0, 3, -3, 224}, {0, 0, -1, 1, 96}};
    for (const Case &c : cases256) EXPECT_EQ(Calc_ATan_256A(c.x1, c.y1), c.expected) << c.x1 << "," << c.y1;
    // Extreme arguments stay defined and in range.
    EXPECT_EQ(Calc_ATan_240(INT_MIN, 0, INT_MAX, 0), 0);
    EXPECT_EQ(Calc_ATan_256A(INT_MIN, INT_MIN), 160);
}

// The compile-time tables against the rule evaluated with the C library. No entry
// lies near a rounding boundary, so any correct evaluation gives the same table.
TEST(ArctangentTables, EqualTheRoundedRule) {
    for (auto [table, steps] : {std::pair{&kArctangent240, 240}, std::pair{&kArctangent256, 256}}) {
        double nearest = 1.0;
        for (int b = 0; b < 128; ++b)
            for (int a = 0; a < 128; ++a) {
                if (a == 0 && b == 0) {
                    EXPECT_EQ(table->steps[0][0], steps / 4);
                    continue;
                }
                const double t = std::atan2(b, a) * steps / (2 * std::numbers::pi);
                const double fraction = t - std::floor(t);
                // Tracks how near a fraction comes to one half, where a tiny error in atan2 could
                // change the rounded step.
                if (a != 0 && b != 0 && a != b) nearest = std::min(nearest, std::abs(fraction - 0.5));
                ASSERT_EQ(table->steps[b][a], static_cast<int>(std::floor(t + 0.5))) << steps << " " << b << "/" << a;
            }
        EXPECT_GT(nearest, 1e-9) << steps;
    }
}

TEST(KeySort, EqualKeysKeepThePartitionOrder) {
    std::int32_t keys[] = {3, 1, 3, 2};
    // The two keys of 3 go in with a before c and come out with c before a: the sort is not
    // stable, and this exact order is pinned.
    std::int32_t values[] = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(quickSortEx11(keys, values, 4), 1);
    EXPECT_EQ(std::vector<std::int32_t>(keys, keys + 4), (std::vector<std::int32_t>{1, 2, 3, 3}));
    EXPECT_EQ(std::vector<std::int32_t>(values, values + 4), (std::vector<std::int32_t>{'b', 'd', 'c', 'a'}));
}

TEST(KeySort, SortsAndCarriesValues) {
    std::mt19937 random(7);
    for (int count : {0, 1, 2, 17, 250, 5000}) {
        std::vector<std::int32_t> keys(count), values(count);
        for (int i = 0; i < count; ++i) {
            // There are only 50 different keys, -25 to 24, so the long lists must hold duplicates.
            keys[i] = static_cast<std::int32_t>(random() % 50) - 25;
            values[i] = i;
        }
        const std::vector<std::int32_t> original = keys;
        ASSERT_EQ(quickSortEx11(keys.data(), values.data(), count), 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        std::vector<std::int32_t> seen = values;
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < count; ++i) {
            // The values were 0 to count - 1, so this shows that none is lost or doubled; the next
            // check shows that each still sits beside its key.
            ASSERT_EQ(seen[i], i);
            ASSERT_EQ(original[values[i]], keys[i]);
        }
    }
}

}  // namespace
}  // namespace ridgematch
