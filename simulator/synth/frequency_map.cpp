/*
 * Gives the ridge period at a point as a per-finger typical value plus a linear trend down the
 * finger and smooth noise, clamped to the allowed range.
 */
#include "frequency_map.h"

#include "det_math.h"

namespace fpsynth {
namespace {

constexpr double kExtent = 260.0;
constexpr double kNoiseCell = 80.0;

Random MapRandom(std::uint64_t seed, std::uint32_t finger) { return Random(seed, finger, 0, Stream::FrequencyMap); }

}  // namespace

FrequencyMap::FrequencyMap(std::uint64_t seed, std::uint32_t finger)
    : typical_(0.0), gradient_(0.0), variation_(0.0), noise_([&] {
          // A substream of its own keeps the noise draws apart from the three scalar draws below.
          Random random(seed, finger, 0, Stream::FrequencyMap, 1);
          return SmoothNoise(random, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, kNoiseCell);
      }()) {
    Random random = MapRandom(seed, finger);
    typical_ = random.Uniform(8.0, 9.6);
    // At most 0.8 pixels of period gained over 200 pixels downwards.
    gradient_ = random.Uniform(0.0, 0.8) / 200.0;
    variation_ = random.Uniform(0.2, 0.5);
}

double FrequencyMap::PeriodAt(double x, double y) const {
    const double period = typical_ + gradient_ * y + variation_ * noise_.At(x, y);
    return detmath::Clamp(period, kMinRidgePeriod, kMaxRidgePeriod);
}

}  // namespace fpsynth
