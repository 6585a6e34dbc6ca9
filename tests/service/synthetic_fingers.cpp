#include "synthetic_fingers.h"

#include <stdexcept>

#include "ridgematch.h"
#include "synth/fpsynth.h"

namespace bustest {
namespace {

// The capture loop takes an image rated this high at once.
constexpr int kTakenAtOnce = 70;
constexpr float kAccepted = 0.6f;
constexpr std::size_t kQualityByte = 6;
constexpr int kImpressionsSearched = 24;

bool MatchBothWays(const Impression &a, const Impression &b) {
    return Similarity(a, b) > kAccepted && Similarity(b, a) > kAccepted;
}

}  // namespace

float Similarity(const Impression &a, const Impression &b) {
    float similarity = 0.0f;
    if (FP_FeatureMatch(a.record.data(), b.record.data(), &similarity) != 1) return 0.0f;
    return similarity;
}

std::vector<Impression> GoodImpressions(int finger, int count) {
    if (FP_Begin() != 1) throw std::runtime_error("the algorithm does not start");
    const fpsynth::MasterPrint master = fpsynth::MakeMaster(kFingerSeed, static_cast<std::uint32_t>(finger));
    std::vector<Impression> chosen;
    for (int number = 1; number <= kImpressionsSearched && static_cast<int>(chosen.size()) < count; ++number) {
        Impression candidate{
            finger, number, fpsynth::RenderImpression(master, static_cast<std::uint32_t>(number)).pixels, {}};
        if (FP_FeatureExtract(1, 99, candidate.pixels.data(), candidate.record.data()) != 1) continue;
        if (candidate.record[kQualityByte] < kTakenAtOnce) continue;
        bool matchesAll = true;
        for (const Impression &earlier : chosen) matchesAll = matchesAll && MatchBothWays(earlier, candidate);
        if (matchesAll) chosen.push_back(candidate);
    }
    if (static_cast<int>(chosen.size()) < count)
        throw std::runtime_error("synthetic finger " + std::to_string(finger) + " has fewer than " +
                                 std::to_string(count) + " good impressions among its first " +
                                 std::to_string(kImpressionsSearched));
    return chosen;
}

}  // namespace bustest
