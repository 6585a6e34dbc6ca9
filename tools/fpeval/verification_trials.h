// Verification as a person meets it: a finger is enrolled from its first three
// impressions, and a verification lets the person in when any of three attempts
// matches. Counted twice: against the enrolment's best template only, and against
// every enrolment impression (the best score over them).
#pragma once

#include <cstddef>
#include <span>

#include "evaluation.h"
#include "image_set.h"

namespace fpeval {

// Impressions 1 .. 3 enrol a finger; every set of three of 4 .. 8, taken in increasing
// order, is one verification; an attempt passes when it scores above the threshold.
inline constexpr int kEnrolImpressions = 3;
inline constexpr int kAttemptImpressions = 5;
inline constexpr int kAttemptsPerVerification = 3;
inline constexpr float kVerifyThreshold = 0.6f;

struct RuleFigures {
    std::size_t admitted = 0;           // verifications that let the person in
    std::size_t impostorsAccepted = 0;  // impostor attempts above the threshold
    float highestImpostor = 0;          // the best impostor score
};

struct VerificationFigures {
    std::size_t fingers = 0;           // fingers with every impression 1 .. 8
    std::size_t skippedFingers = 0;    // fingers that lack one of them
    std::size_t verifications = 0;     // ten per finger
    std::size_t impostorAttempts = 0;  // the attempts of every other finger against each finger
    RuleFigures bestTemplate, everyImpression;
};

// `extracted` holds the records of set.images, index for index. Comparisons run on
// `threads` threads; an attempt against a template whose comparison fails scores 0.
VerificationFigures CountVerifications(const ImageSet &set, std::span<const Extracted> extracted, unsigned threads);

}  // namespace fpeval
