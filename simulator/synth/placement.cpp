/*
 * Draws where one impression puts the finger on the sensor, then maps sensor pixels to finger
 * coordinates. DrawPlacement fills a Placement from two random streams, one for the rigid pose and
 * one for the skin. SensorToFinger keeps that Placement with its sines and cosines worked out
 * once. Each call undoes the rigid pose, then adds the elastic displacement and a small wobble.
 */
#include "placement.h"

#include <cmath>

#include "det_math.h"
#include "random.h"

namespace fpsynth {
namespace {

using detmath::kPi;

constexpr double kDegree = kPi / 180.0;
// People put the fingertip near the top of the sensor: unshifted, the top of the
// contact area lies this many rows below the sensor's top edge.
constexpr double kTopMargin = 30.0;
constexpr double kWobbleCell = 60.0;
constexpr double kWobblePixels = 1.5;
constexpr double kExtent = 300.0;

// Parts 1 and 2 of the Distortion stream serve the two axes; part 0 belongs to DrawPlacement, so
// the wobble does not repeat its numbers.
SmoothNoise Wobble(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, std::uint32_t axis) {
    Random random(seed, finger, impression, Stream::Distortion, 1 + axis);
    return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kWobbleCell);
}

}  // namespace

Placement DrawPlacement(const FingerHabits &habits, double contactTop, std::uint64_t seed, std::uint32_t finger,
                        std::uint32_t impression) {
    Random random(seed, finger, impression, Stream::Placement);
    Random skin(seed, finger, impression, Stream::Distortion);
    Placement p;
    // With contactTop = -100 the anchor's y is -100 + 179.5 - 30 = 49.5. Row 30 lies 149.5 above
    // the sensor's centre, so it maps back to -100 when there is no shift or rotation.
    p.anchor = {0.0, contactTop + 0.5 * (kSensorHeight - 1) - kTopMargin};
    p.rotation = random.Normal(8.0, 20.0) * kDegree;
    p.shift = {random.Normal(12.0, 35.0), random.Normal(14.0, 40.0)};
    p.holdCentre = {skin.Normal(15.0, 35.0), p.anchor.y + skin.Normal(15.0, 35.0)};
    p.holdRadius = skin.Uniform(35.0, 60.0);
    // The gap of at least 70 pixels keeps the blend between the two radii gradual and its range
    // non-empty.
    p.dragRadius = p.holdRadius + skin.Uniform(70.0, 110.0);
    p.twist = habits.stretch * skin.Normal(4.0, 10.0) * kDegree;
    p.drag = {habits.stretch * skin.Normal(7.0, 16.0), habits.stretch * skin.Normal(7.0, 16.0)};
    // People place a finger carelessly now and then: far off the centre, turned
    // well over, or dragged while pressing.
    const double sign = random.Uniform() < 0.5 ? -1.0 : 1.0;
    const double direction = random.Uniform(0.0, detmath::kTwoPi);
    const double careless = random.Uniform();
    // One draw picks at most one kind of carelessness from adjoining bands of equal width. With a
    // share of 0.05, a draw of 0.07 falls in the second band and turns the finger; from 0.15 up
    // the ordinary values stay.
    if (careless < habits.carelessShare) {
        const double distance = random.Uniform(35.0, 65.0);
        p.shift = {distance * detmath::Cos(direction), distance * detmath::Sin(direction)};
    } else if (careless < 2 * habits.carelessShare) {
        p.rotation = sign * random.Uniform(12.0, 20.0) * kDegree;
    } else if (careless < 3 * habits.carelessShare) {
        const double drag = random.Uniform(14.0, 24.0);
        // These replace the ordinary twist and drag outright, so habits.stretch does not scale
        // them.
        p.twist = sign * random.Uniform(8.0, 13.0) * kDegree;
        p.drag = {drag * detmath::Cos(direction), drag * detmath::Sin(direction)};
    }
    return p;
}

SensorToFinger::SensorToFinger(const Placement &placement, std::uint64_t seed, std::uint32_t finger,
                               std::uint32_t impression)
    : placement_(placement),
      cosR_(detmath::Cos(placement.rotation)),
      sinR_(detmath::Sin(placement.rotation)),
      cosT_(detmath::Cos(placement.twist)),
      sinT_(detmath::Sin(placement.twist)),
      wobbleX_(Wobble(seed, finger, impression, 0)),
      wobbleY_(Wobble(seed, finger, impression, 1)) {}

Point SensorToFinger::operator()(double column, double row) const {
    // Rigid placement: undo the shift, then the rotation, about the sensor's centre.
    const double u = column - 0.5 * (kSensorWidth - 1) - placement_.shift.x;
    const double v = row - 0.5 * (kSensorHeight - 1) - placement_.shift.y;
    // Turns by minus the rotation: at 90 degrees, (u, v) = (0, 10) becomes (10, 0) before the
    // anchor is added.
    const double x = cosR_ * u + sinR_ * v + placement_.anchor.x;
    const double y = -sinR_ * u + cosR_ * v + placement_.anchor.y;
    // Elastic part, blended in with the distance from the held centre.
    const double dx = x - placement_.holdCentre.x, dy = y - placement_.holdCentre.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double w = detmath::SmoothStep(placement_.holdRadius, placement_.dragRadius, r);
    const double movedX = cosT_ * dx - sinT_ * dy + placement_.drag.x;
    const double movedY = sinT_ * dx + cosT_ * dy + placement_.drag.y;
    // Only the displacement is weighted by w, so w = 0 leaves the point in place. The wobble is
    // read at the rigidly placed point and is not weighted, so it reaches the held centre too.
    return {x + w * (movedX - dx) + kWobblePixels * wobbleX_.At(x, y),
            y + w * (movedY - dy) + kWobblePixels * wobbleY_.At(x, y)};
}

}  // namespace fpsynth
