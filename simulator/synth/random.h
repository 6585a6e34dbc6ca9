// Random streams keyed by (seed, finger, impression, purpose). Every property of a
// print draws from its own stream, so a change in how one property is drawn leaves
// the others as they were, and nothing depends on the order in which parts are made.
#pragma once

#include <cstdint>

namespace fpsynth {

// What a stream is used for; the value is part of the key.
enum class Stream : std::uint32_t {
    FingerClass = 1,
    SingularPoints,
    OrientationNoise,
    FrequencyMap,
    GrowthSeeds,
    Creases,
    FingerShape,
    Placement,
    Distortion,
    Contact,
    SkinTexture,
    SkinCondition,
    SensorNoise,
    Habits,
};

// SplitMix64: tiny, fast and good enough for image synthesis; fully specified,
// unlike the standard library's distributions.
class Random {
public:
    explicit Random(std::uint64_t state) : state_(state) {}
    // Properties of the finger itself use impression 0; a property drawn from
    // several independent streams numbers them by `part`.
    Random(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, Stream stream, std::uint32_t part = 0);

    std::uint64_t Next();
    double Uniform();                      // [0, 1)
    double Uniform(double lo, double hi);  // [lo, hi)
    int Below(int n);                      // 0 .. n-1
    double Normal();                       // mean 0, deviation 1
    // A normal deviate clipped into [-limit, limit].
    double Normal(double deviation, double limit);

private:
    std::uint64_t state_;
};

}  // namespace fpsynth
