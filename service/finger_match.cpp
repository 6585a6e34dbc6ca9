/*
 * Scores a probe against the stored records that the rule selects for a finger, and returns the
 * first finger in the given order that passes the threshold, without scoring later ones.
 */
#include "finger_match.h"

#include <algorithm>

namespace fpservice {

float BestScore(AlgorithmPort &algorithm, const StoredFinger &finger, const FeatureRecord &probe, MatchRule rule) {
    const std::span<const FeatureRecord> records =
        rule == MatchRule::kAllImpressions ? finger.AllImpressions() : std::span(&finger.record, 1);
    float best = 0.0f;
    for (const FeatureRecord &record : records) {
        float similarity = 0.0f;
        // A failed comparison is skipped: 0.4, a failure and 0.7 give 0.7.
        if (algorithm.Match(record, probe, similarity) == 1) best = std::max(best, similarity);
    }
    return best;
}

const StoredFinger *MatchingFinger(AlgorithmPort &algorithm, std::span<const StoredFinger> fingers,
                                   const FeatureRecord &probe, MatchRule rule) {
    for (const StoredFinger &finger : fingers)
        if (BestScore(algorithm, finger, probe, rule) > kVerifyThreshold) return &finger;
    return nullptr;
}

}  // namespace fpservice
