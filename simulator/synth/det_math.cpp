#include "det_math.h"

#include <cmath>

namespace fpsynth::detmath {
namespace {

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kSqrt3 = 1.73205080756887729353;
constexpr double kTan15Degrees = 0.26794919243112270647;

// Taylor series about 0 on |r| <= pi/4; 11 terms reach double precision there.
double SinReduced(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int k = 1; k <= 11; ++k) {
        term = -term * r2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

double CosReduced(double r) {
    const double r2 = r * r;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 11; ++k) {
        term = -term * r2 / ((2.0 * k - 1.0) * (2.0 * k));
        sum += term;
    }
    return sum;
}

// Splits x into a quarter-turn count and a remainder in [-pi/4, pi/4].
// The arguments used here stay small, where this plain reduction is exact enough.
double ReduceQuarterTurns(double x, long &quadrant) {
    const double turns = std::floor(x / kHalfPi + 0.5);
    quadrant = static_cast<long>(turns) & 3;
    return x - turns * kHalfPi;
}

}  // namespace

double Sin(double x) {
    long quadrant = 0;
    const double r = ReduceQuarterTurns(x, quadrant);
    switch (quadrant) {
    case 0:
        return SinReduced(r);
    case 1:
        return CosReduced(r);
    case 2:
        return -SinReduced(r);
    default:
        return -CosReduced(r);
    }
}

double Cos(double x) {
    long quadrant = 0;
    const double r = ReduceQuarterTurns(x, quadrant);
    switch (quadrant) {
    case 0:
        return CosReduced(r);
    case 1:
        return -SinReduced(r);
    case 2:
        return -CosReduced(r);
    default:
        return SinReduced(r);
    }
}

double Exp(double x) {
    if (x < -700.0) return 0.0;
    if (x > 700.0) x = 700.0;
    const double k = std::floor(x / kLn2 + 0.5);
    const double r = x - k * kLn2;  // |r| <= ln2 / 2
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 16; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));  // scaling by a power of two is exact
}

double Log(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m * 2^exponent, m in [0.5, 1)
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --exponent;
    }
    // log m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double power = s, sum = s;
    for (int k = 3; k <= 31; k += 2) {
        power *= s2;
        sum += power / k;
    }
    return exponent * kLn2 + 2.0 * sum;
}

double Atan(double x) {
    const bool negative = x < 0.0;
    double t = negative ? -x : x;
    double offset = 0.0;
    bool complement = false;
    if (t > 1.0) {
        t = 1.0 / t;
        complement = true;
    }
    if (t > kTan15Degrees) {  // atan t = pi/6 + atan((t sqrt3 - 1) / (sqrt3 + t))
        t = (t * kSqrt3 - 1.0) / (kSqrt3 + t);
        offset = kPi / 6.0;
    }
    const double t2 = t * t;
    double power = t, sum = t;
    for (int k = 3; k <= 27; k += 2) {
        power = -power * t2;
        sum += power / k;
    }
    double result = offset + sum;
    if (complement) result = kHalfPi - result;
    return negative ? -result : result;
}

double Atan2(double y, double x) {
    if (x == 0.0) {
        if (y == 0.0) return 0.0;
        return y > 0.0 ? kHalfPi : -kHalfPi;
    }
    const double a = Atan(y / x);
    if (x > 0.0) return a;
    return y >= 0.0 ? a + kPi : a - kPi;
}

double WrapHalfTurn(double angle) {
    double wrapped = angle - std::floor(angle / kPi) * kPi;
    if (wrapped >= kPi) wrapped -= kPi;
    return wrapped;
}

}  // namespace fpsynth::detmath
