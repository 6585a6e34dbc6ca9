// Elementary functions built from IEEE additions, multiplications and divisions
// only, so that a print grown from a seed is the same bit for bit on every
// machine. The C library's sin, exp and atan2 differ between versions and
// architectures in the last bit, and ridge growth amplifies such differences
// into different ridges. Accuracy is a few units in the last place of a double.
#pragma once

namespace fpsynth::detmath {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kHalfPi = 0.5 * kPi;

double Sin(double x);
double Cos(double x);
double Exp(double x);
double Log(double x);  // x > 0
double Atan(double x);
double Atan2(double y, double x);

// The angle wrapped into [0, pi): ridge orientations have no direction.
double WrapHalfTurn(double angle);

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// 0 below `edge0`, 1 above `edge1`, a smooth cubic step between.
inline double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace fpsynth::detmath
