// A print-like 256 x 360 image drawn from a few bytes: ridges bent around the centre,
// with a ridge ending or a bifurcation wherever the ridge phase turns once around a
// point. The image match fuzzer derives its images so, and the seed writer makes the
// records that match them from the same images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzzing {

// Ridge period, direction, bend, minutia count, then a place and a turn for each of
// at most kPhasePrintMinutiae minutiae.
inline constexpr std::size_t kPhasePrintMinutiae = 16;
inline constexpr std::size_t kPhasePrintBytes = 4 + 3 * kPhasePrintMinutiae;

std::vector<std::uint8_t> PhasePrint(std::span<const std::uint8_t, kPhasePrintBytes> bytes);

}  // namespace fuzzing
