// Floating-point functions usable in constant expressions, so that tables defined
// by a trigonometric rule are computed by the compiler rather than listed. They are
// accurate to a few units in the last place, far closer than any table entry needs;
// tests compare every table built with them against the C library.
#pragma once

#include <cstdint>

namespace ridgematch::cmath {

inline constexpr double kPi = 3.14159265358979323846;

constexpr double Abs(double x) { return x < 0 ? -x : x; }

// Largest integer not above x (for |x| < 2^62).
constexpr std::int64_t Floor(double x) {
    const auto truncated = static_cast<std::int64_t>(x);
    return static_cast<double>(truncated) > x ? truncated - 1 : truncated;
}

// atan(x) for 0 <= x <= 1 by Euler's series, whose terms shrink at least by half.
constexpr double AtanUnit(double x) {
    const double ratio = x * x / (1.0 + x * x);
    double term = x / (1.0 + x * x);
    double sum = 0.0;
    for (int n = 1; term > 1e-20; ++n) {
        sum += term;
        term *= ratio * (2.0 * n) / (2.0 * n + 1.0);
    }
    return sum;
}

// atan2(y, x) for y >= 0 and x >= 0, not both zero.
constexpr double AtanFirstQuadrant(double y, double x) { return y <= x ? AtanUnit(y / x) : kPi / 2 - AtanUnit(x / y); }

namespace detail {
// Taylor series on |x| <= pi / 4.
constexpr double SinSmall(double x) {
    double term = x, sum = 0.0;
    for (int n = 1; n < 14; ++n) {
        sum += term;
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    }
    return sum;
}
constexpr double CosSmall(double x) {
    double term = 1.0, sum = 0.0;
    for (int n = 1; n < 14; ++n) {
        sum += term;
        term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
    }
    return sum;
}
}  // namespace detail

// sin and cos of an angle given as a fraction numerator / denominator of a full
// turn; the reduction to an eighth of a turn is exact because it works on integers.
constexpr double SinOfTurn(std::int64_t numerator, std::int64_t denominator);

constexpr double CosOfTurn(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t k = ((numerator % denominator) + denominator) % denominator;  // 0 .. d-1
    // Quadrant q and remainder r with angle = q / 4 + r / (4d) of a turn.
    const std::int64_t scaled = 4 * k;
    const std::int64_t quadrant = scaled / denominator;
    std::int64_t rest = scaled % denominator;  // in quarter-turn units / denominator
    bool useSin = false;
    double sign = 1.0;
    // cos(q*90 + r) for q = 0..3
    switch (quadrant) {
    case 0:
        break;
    case 1:
        useSin = true;
        sign = -1.0;
        break;
    case 2:
        sign = -1.0;
        break;
    default:
        useSin = true;
        break;
    }
    // Fold the remainder (0 .. 90 degrees) to 0 .. 45 degrees.
    if (2 * rest > denominator) {
        rest = denominator - rest;
        useSin = !useSin;
    }
    const double angle = (kPi / 2) * static_cast<double>(rest) / static_cast<double>(denominator);
    return sign * (useSin ? detail::SinSmall(angle) : detail::CosSmall(angle));
}

constexpr double SinOfTurn(std::int64_t numerator, std::int64_t denominator) {
    // sin(a) = cos(a - quarter turn)
    return CosOfTurn(4 * numerator - denominator, 4 * denominator);
}

}  // namespace ridgematch::cmath
