// Synthetic fingers for the virtual module's sensor: the source named
// "synthetic:<finger>:<impression>" lays that impression of that finger on the
// sensor. All fingers come from one seed, chosen when the source is registered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fpsynth {

// Registers the "synthetic" scheme with the virtual module; fingers grow from `seed`.
void RegisterSyntheticSource(std::uint64_t seed);

// The seed named by the environment variable FPSYNTH_SEED, 1 when it is unset;
// nothing, with `error` set, when it is not a whole number.
std::optional<std::uint64_t> SeedFromEnvironment(std::string &error);

}  // namespace fpsynth
