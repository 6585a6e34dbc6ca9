/*
 * Hashes the stream key into a starting state, then steps that state by a constant and mixes it
 * for each number. The other draws are all built on Next, so equal keys and equal call order
 * repeat the same values.
 */
#include "random.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

Random::Random(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression, Stream stream, std::uint32_t part) {
    std::uint64_t key = Mix(seed + 0x9E3779B97F4A7C15ull);
    // Finger and impression fill separate halves of the word, so different pairs cannot collide
    // before mixing.
    key = Mix(key ^ (static_cast<std::uint64_t>(finger) << 32 | impression));
    state_ = Mix(key ^ (static_cast<std::uint64_t>(stream) << 32 | part));
}

std::uint64_t Random::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    return Mix(state_);
}

// Keeps the top 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
double Random::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Random::Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

int Random::Below(int n) { return static_cast<int>(Uniform() * n); }

double Random::Normal() {
    // Box-Muller on (0, 1] so the logarithm stays finite.
    const double u = 1.0 - Uniform();
    const double v = Uniform();
    return std::sqrt(-2.0 * detmath::Log(u)) * detmath::Cos(detmath::kTwoPi * v);
}

double Random::Normal(double deviation, double limit) { return detmath::Clamp(deviation * Normal(), -limit, limit); }

}  // namespace fpsynth
