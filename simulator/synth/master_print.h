// The master print of a virtual finger: its pattern, the outline of its
// fingertip and the ridge pattern grown over it. Every impression is taken from it.
#pragma once

#include <cstdint>
#include <vector>

#include "finger_pattern.h"

namespace fpsynth {

// The contact area of the fingertip pressed with normal force: a super-ellipse
// |x/a|^p + |y/b|^p <= 1 in finger coordinates, with a longer b below the centre
// than above it, as the pad runs on towards the joint.
struct FingerShape {
    double halfWidth = 0.0;
    double halfHeightAbove = 0.0;
    double halfHeightBelow = 0.0;
    double exponent = 2.0;

    // The shape's own radius of a point: below 1 inside, 1 on the outline.
    double Radius(double x, double y) const;
    FingerShape Scaled(double factor) const;
};

// The widest contact area, against the shape at normal pressure, that the
// hardest press gives.
inline constexpr double kMaxContactSpread = 1.175;

// What differs from finger to finger in how its impressions come out: worn or
// dry skin gives poor impressions more often, and some people put a finger down
// more carelessly than others.
struct FingerHabits {
    double poorShare = 0.0;      // share of poor impressions (very dry or moist skin)
    double carelessShare = 0.0;  // share of impressions with each kind of careless placement
    double stretch = 1.0;        // scale of the everyday elastic distortion
};

struct MasterPrint {
    std::uint64_t seed = 0;
    std::uint32_t finger = 0;
    FingerPattern pattern;
    FingerShape shape;
    // The skin that can ever touch the sensor: ridges are grown over it, and no
    // impression's contact area goes beyond it.
    FingerShape reach;
    FingerHabits habits;
    // The ridge field covers finger coordinates [left, left + width) x [top, top + height).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::int16_t> ridges;  // +-kRidgeUnit, positive on ridges
    std::vector<std::uint8_t> pores;   // depth of the sweat pores, 0 .. 255, same grid

    // Ridge value at a point of finger coordinates, bilinear, about -1 (valley)
    // to 1 (ridge); -1 outside the field.
    float RidgeAt(float x, float y) const;
    // Pore depth at a point of finger coordinates, 0 .. 1.
    float PoreAt(float x, float y) const;
};

MasterPrint MakeMaster(std::uint64_t seed, std::uint32_t finger);

}  // namespace fpsynth
