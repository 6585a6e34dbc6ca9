// Synthetic fingers for the virtual module, chosen the way a person offers a finger:
// impressions that the capture takes at once and that the algorithm matches with each
// other.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bustest {

inline constexpr std::uint64_t kFingerSeed = 1;

struct Impression {
    int finger = 0;
    int number = 0;
    std::vector<std::uint8_t> pixels;        // 256 x 360 grey
    std::array<std::uint8_t, 512> record{};  // as the service extracts it
};

// The first `count` impressions of `finger` rated 70 or more, each matching every other
// one above 0.6 both ways, so that enrolment and verification accept them.
std::vector<Impression> GoodImpressions(int finger, int count);

// Impression `number` of `finger`, whatever its quality.
Impression ImpressionOf(int finger, int number);

// Three placements that enrol one finger, the first of the best quality so that it becomes
// the finger's template, and an attempt that matches the placement numbered `matched` (2 or
// 3) but neither of the other two. Impressions 16, 9 and 13 of finger 2 and its impression
// 8 are such a set; the function checks that they still are.
struct LaterPlacementMatch {
    std::vector<Impression> placements;
    Impression attempt;
};
LaterPlacementMatch AttemptMatchingOnlyPlacement(int matched);

// The algorithm's similarity of two impressions.
float Similarity(const Impression &a, const Impression &b);

}  // namespace bustest
