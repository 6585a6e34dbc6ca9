/*
 * Compares the generator's own sine, cosine, exponential, logarithm and arc tangents with the C
 * library, and checks the range of its half-turn wrap. The comparisons sample fixed grids, so a
 * failure can be repeated at the printed argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "synth/det_math.h"

namespace fpsynth::detmath {
namespace {

// The generator's own functions must agree with the C library to near double
// precision over the ranges it uses them in.
TEST(DetMath, AgreesWithTheLibraryOverTheUsedRanges) {
    struct Case {
        const char *name;
        std::function<double(double)> ours, reference;
        double from, to;
    };
    const Case cases[] = {
        {"sin", Sin, [](double x) { return std::sin(x); }, -20.0, 20.0},
        {"cos", Cos, [](double x) { return std::cos(x); }, -20.0, 20.0},
        {"exp", Exp, [](double x) { return std::exp(x); }, -60.0, 30.0},
        {"log", Log, [](double x) { return std::log(x); }, 1e-9, 1e6},
        {"atan", Atan, [](double x) { return std::atan(x); }, -50.0, 50.0},
    };
    for (const Case &c : cases) {
        for (int i = 0; i <= 4000; ++i) {
            const double x = c.from + (c.to - c.from) * i / 4000.0;
            const double want = c.reference(x);
            // The tolerance is absolute up to a magnitude of 1 and relative above it: exp(30) is
            // about 1.07e13, so an error of about 1 passes there.
            EXPECT_NEAR(c.ours(x), want, 1e-13 * std::fmax(1.0, std::fabs(want))) << c.name << "(" << x << ")";
        }
    }
}

TEST(DetMath, Atan2CoversEveryQuadrantAndTheAxes) {
    for (int i = 0; i < 360; ++i) {
        // The half step keeps the samples off the axes, which are checked by themselves below.
        const double angle = -kPi + (i + 0.5) * kTwoPi / 360.0;
        for (const double r : {1e-3, 1.0, 250.0}) {
            const double y = r * std::sin(angle), x = r * std::cos(angle);
            EXPECT_NEAR(Atan2(y, x), std::atan2(y, x), 1e-13) << "angle " << angle;
        }
    }
    EXPECT_EQ(Atan2(0.0, 0.0), 0.0);
    EXPECT_NEAR(Atan2(1.0, 0.0), kHalfPi, 1e-15);
    EXPECT_NEAR(Atan2(-1.0, 0.0), -kHalfPi, 1e-15);
    EXPECT_NEAR(Atan2(0.0, -1.0), kPi, 1e-15);
}

TEST(DetMath, WrapHalfTurnLandsInZeroToPi) {
    for (const double a : {-7.0, -kPi, -0.1, 0.0, 0.1, kPi - 1e-12, kPi, 4.0, 100.0}) {
        const double w = WrapHalfTurn(a);
        EXPECT_GE(w, 0.0) << a;
        EXPECT_LT(w, kPi) << a;
        // The wrapped angle may differ from the input by whole multiples of pi only: 4.0 becomes
        // about 0.858.
        EXPECT_NEAR(std::remainder(w - a, kPi), 0.0, 1e-12) << a;
    }
}

}  // namespace
}  // namespace fpsynth::detmath
