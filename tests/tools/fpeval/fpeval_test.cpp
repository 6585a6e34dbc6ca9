/*
 * Checks how image names split into finger and impression, and how error rates follow from genuine
 * and impostor scores. The rates are compared with values worked out by hand on tiny score lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "error_rates.h"
#include "image_set.h"

namespace fpeval {
namespace {

TEST(ImageNames, FingerAndImpression) {
    const auto plain = ParseImageName("dir/101_3.pgm");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->finger, "101");
    EXPECT_EQ(plain->impression, 3);
    const auto underscored = ParseImageName("a_b_12.bmp");
    ASSERT_TRUE(underscored);
    EXPECT_EQ(underscored->finger, "a_b");
    EXPECT_EQ(underscored->impression, 12);
    // In turn: no underscore, no finger, no impression, a letter, a trailing letter and a sign.
    for (const char *bad : {"101.pgm", "_1.pgm", "101_.pgm", "101_x.pgm", "101_1x.pgm", "101_-1.pgm"})
        EXPECT_FALSE(ParseImageName(bad)) << bad;
}

struct RatesCase {
    std::vector<double> genuine, impostor;
    double eer, fmr100, fmrZero;
};

TEST(ErrorRates, EqualErrorRateAndLowestNonMatchRates) {
    // In the third case rejecting every impostor needs a threshold above 0.5, which turns away
    // 0.4, one genuine score of three. With so few impostors a single accepted one exceeds 1%, so
    // fmr100 equals fmrZero in each case.
    const RatesCase cases[] = {
        {{0.9, 0.8}, {0.1, 0.2}, 0.0, 0.0, 0.0},                           // apart
        {{0.9, 0.8, 0.7, 0.2}, {0.1, 0.3, 0.05, 0.15}, 0.25, 0.25, 0.25},  // curves cross at 0.3
        {{0.4, 0.6, 0.8}, {0.5, 0.1}, 1.0 / 6, 1.0 / 3, 1.0 / 3},          // EER interval [0, 1/3]
        {{0.5, 0.5}, {0.5, 0.5}, 0.5, 1.0, 1.0},                           // indistinguishable
    };
    for (const RatesCase &c : cases) {
        const ErrorRates rates = ComputeErrorRates(c.genuine, c.impostor);
        EXPECT_NEAR(rates.eer, c.eer, 1e-12) << c.genuine.size();
        EXPECT_NEAR(rates.fmr100, c.fmr100, 1e-12);
        EXPECT_NEAR(rates.fmrZero, c.fmrZero, 1e-12);
        EXPECT_LE(rates.eerLow, rates.eerHigh);
    }
}

TEST(ErrorRates, FmrLimitsNeedEnoughImpostors) {
    // 200 impostors: FMR100 may accept 2 of them, FMR1000 none.
    std::vector<double> impostor(200, 0.1), genuine;
    // One accepted impostor of 200 is already 0.5%, above the 0.1% that FMR1000 allows, so its
    // threshold must clear 0.9.
    impostor[0] = 0.9;
    impostor[1] = 0.8;
    for (int k = 0; k < 10; ++k) genuine.push_back(0.75 + k * 0.02);  // 0.75 .. 0.93
    const ErrorRates rates = ComputeErrorRates(genuine, impostor);
    EXPECT_NEAR(rates.fmr100, 0.0, 1e-12);   // at 0.75 the two high impostors are 1%
    EXPECT_NEAR(rates.fmr1000, 0.8, 1e-12);  // none may pass: above 0.9 only 0.91 and 0.93 remain
}

}  // namespace
}  // namespace fpeval
