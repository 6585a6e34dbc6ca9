/*
 * Renders numbered impressions of synthetic fingers, extracts a record from each with the matching
 * algorithm, and picks sets that enrolment tests can rely on. A finger number selects a master
 * print, an impression number selects a rendering of it, and the resulting record carries both the
 * quality byte and the data that Similarity compares. One path searches the first impressions for
 * a set that matches throughout; the other starts from fixed numbers and checks every property it
 * promises. Both throw when they cannot deliver, so a change in the renderer or the algorithm
 * shows up here and not as a puzzling failure in a later test.
 */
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

// The score must be above 0.6 in both argument orders; exactly 0.6 is not enough.
bool MatchBothWays(const Impression &a, const Impression &b) {
    return Similarity(a, b) > kAccepted && Similarity(b, a) > kAccepted;
}

// The impression with its record; false when the algorithm finds no features in it.
bool Render(const fpsynth::MasterPrint &master, Impression &impression) {
    // An algorithm that does not start is an error for the whole run and throws, while an
    // impression without features is an ordinary result that GoodImpressions passes over.
    if (FP_Begin() != 1) throw std::runtime_error("the algorithm does not start");
    impression.pixels = fpsynth::RenderImpression(master, static_cast<std::uint32_t>(impression.number)).pixels;
    return FP_FeatureExtract(1, 99, impression.pixels.data(), impression.record.data()) == 1;
}

fpsynth::MasterPrint MasterOf(int finger) {
    return fpsynth::MakeMaster(kFingerSeed, static_cast<std::uint32_t>(finger));
}

}  // namespace

float Similarity(const Impression &a, const Impression &b) {
    float similarity = 0.0f;
    // A failed comparison counts as 0, which is never above kAccepted.
    if (FP_FeatureMatch(a.record.data(), b.record.data(), &similarity) != 1) return 0.0f;
    return similarity;
}

Impression ImpressionOf(int finger, int number) {
    Impression impression{finger, number, {}, {}};
    if (!Render(MasterOf(finger), impression))
        throw std::runtime_error("impression " + std::to_string(number) + " of synthetic finger " +
                                 std::to_string(finger) + " has no features");
    return impression;
}

std::vector<Impression> GoodImpressions(int finger, int count) {
    const fpsynth::MasterPrint master = MasterOf(finger);
    std::vector<Impression> chosen;
    // The choice is greedy and never undone: if 1 and 2 are chosen and 3 matches only 1, then 3 is
    // dropped and the search goes on with 4.
    for (int number = 1; number <= kImpressionsSearched && static_cast<int>(chosen.size()) < count; ++number) {
        Impression candidate{finger, number, {}, {}};
        if (!Render(master, candidate)) continue;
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

LaterPlacementMatch AttemptMatchingOnlyPlacement(int matched) {
    if (matched != 2 && matched != 3) throw std::invalid_argument("only a later placement, 2 or 3, can be matched");
    constexpr int kFinger = 2, kBest = 16, kUnmatched = 9, kMatched = 13, kAttempt = 8;
    const Impression best = ImpressionOf(kFinger, kBest), unmatched = ImpressionOf(kFinger, kUnmatched),
                     target = ImpressionOf(kFinger, kMatched);
    // The template comes first either way. For 2 the order of impressions is 16, 13, 9; for 3 it
    // is 16, 9, 13.
    LaterPlacementMatch set{matched == 2 ? std::vector{best, target, unmatched} : std::vector{best, unmatched, target},
                            ImpressionOf(kFinger, kAttempt)};
    const auto broken = [](const std::string &why) {
        return std::runtime_error("finger 2's impressions no longer show a later placement match: " + why);
    };
    for (const Impression &later : {unmatched, target})
        if (later.record[kQualityByte] >= best.record[kQualityByte])
            throw broken("the first placement is not of the best quality");
    if (!MatchBothWays(best, unmatched) || !MatchBothWays(best, target) || !MatchBothWays(unmatched, target))
        throw broken("the placements do not all match each other");
    for (const Impression &placement : {best, unmatched, target, set.attempt})
        if (placement.record[kQualityByte] < kTakenAtOnce) throw broken("an impression is not taken at once");
    // The attempt is compared one way only, with the stored impression first.
    if (Similarity(best, set.attempt) > kAccepted || Similarity(unmatched, set.attempt) > kAccepted)
        throw broken("the attempt matches the template or the unmatched placement");
    if (Similarity(target, set.attempt) <= kAccepted) throw broken("the attempt does not match its placement");
    return set;
}

}  // namespace bustest
