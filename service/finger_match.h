// Whether a capture matches one of a user's enrolled fingers. Each interface of the
// service verifies through it, with the rule that it is set to.
#pragma once

#include <span>

#include "module_port.h"
#include "template_store.h"

namespace fpservice {

// Which stored records a capture is compared with.
enum class MatchRule {
    kTemplates,       // each finger's template, the best impression of its enrolment
    kAllImpressions,  // every impression of each finger's enrolment; the best score counts
};

// A match lies strictly above it; compared as the matcher's float, so 0.6 itself is none.
inline constexpr float kVerifyThreshold = 0.6f;

// The probe's best score against the finger under the rule, each stored record compared
// first as the enrolled one; 0 when no comparison succeeds.
float BestScore(AlgorithmPort &algorithm, const StoredFinger &finger, const FeatureRecord &probe, MatchRule rule);

// The first of the fingers, in their order, whose best score lies above the threshold;
// nullptr when none does.
const StoredFinger *MatchingFinger(AlgorithmPort &algorithm, std::span<const StoredFinger> fingers,
                                   const FeatureRecord &probe, MatchRule rule);

}  // namespace fpservice
