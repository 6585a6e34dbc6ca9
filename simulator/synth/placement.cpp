#include "placement.h"

#include <cmath>

#include "det_math.h"
#include "random.h"

namespace fpsynth {
namespace {

using detmath::kPi;

constexpr double kDegree = kPi / 180.0;
// The point of the finger that lies under the sensor's centre when the finger is
// not shifted: a little above the middle of the fingertip, where cores sit.
constexpr Point kAnchor{0.0, -40.0};
constexpr double kWobbleCell = 60.0;
constexpr double kWobblePixels = 1.5;
constexpr double kExtent = 300.0;

SmoothNoise Wobble(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, std::uint32_t axis) {
    Random random(seed, finger, impression * 2 + axis, Stream::Distortion);
    return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kWobbleCell);
}

}  // namespace

Placement DrawPlacement(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression) {
    Random random(seed, finger, impression, Stream::Placement);
    Placement p;
    p.rotation = random.Normal(7.0, 20.0) * kDegree;
    p.shift = {random.Normal(12.0, 30.0), random.Normal(8.0, 20.0)};
    Random skin(seed, finger, impression, Stream::Distortion);
    p.holdCentre = {skin.Normal(15.0, 35.0), kAnchor.y + skin.Normal(15.0, 35.0)};
    p.holdRadius = skin.Uniform(35.0, 60.0);
    p.dragRadius = p.holdRadius + skin.Uniform(70.0, 110.0);
    p.twist = skin.Normal(2.0, 5.0) * kDegree;
    p.drag = {skin.Normal(3.0, 7.0), skin.Normal(3.0, 7.0)};
    return p;
}

SensorToFinger::SensorToFinger(const Placement &placement, std::uint64_t seed, std::uint32_t finger,
                               std::uint32_t impression)
    : placement_(placement),
      cosR_(detmath::Cos(placement.rotation)), sinR_(detmath::Sin(placement.rotation)),
      cosT_(detmath::Cos(placement.twist)), sinT_(detmath::Sin(placement.twist)),
      wobbleX_(Wobble(seed, finger, impression, 0)), wobbleY_(Wobble(seed, finger, impression, 1)) {}

Point SensorToFinger::operator()(double column, double row) const {
    // Rigid placement: undo the shift, then the rotation, about the sensor's centre.
    const double u = column - 0.5 * (kSensorWidth - 1) - placement_.shift.x;
    const double v = row - 0.5 * (kSensorHeight - 1) - placement_.shift.y;
    const double x = cosR_ * u + sinR_ * v + kAnchor.x;
    const double y = -sinR_ * u + cosR_ * v + kAnchor.y;
    // Elastic part, blended in with the distance from the held centre.
    const double dx = x - placement_.holdCentre.x, dy = y - placement_.holdCentre.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double w = detmath::SmoothStep(placement_.holdRadius, placement_.dragRadius, r);
    const double movedX = cosT_ * dx - sinT_ * dy + placement_.drag.x;
    const double movedY = sinT_ * dx + cosT_ * dy + placement_.drag.y;
    return {x + w * (movedX - dx) + kWobblePixels * wobbleX_.At(x, y),
            y + w * (movedY - dy) + kWobblePixels * wobbleY_.At(x, y)};
}

}  // namespace fpsynth
