/*
 * Groups an image set into complete fingers, scores each probe against each template once, and
 * then counts from that table who would be let in. FingersOf assigns the images to roles,
 * ScoreTable runs the comparisons in parallel, and CountVerifications reads the finished table
 * under two rules. Verifications supplies the groups of attempts used for genuine trials. Fingers,
 * templates and attempts are numbered from 0 here, while impression numbers in the set start at 1.
 */
#include "verification_trials.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "parallel.h"
#include "ridgematch.h"

namespace fpeval {
namespace {

constexpr int kImpressionsUsed = kEnrolImpressions + kAttemptImpressions;

// A finger's images by role, as indexes into the set.
struct Finger {
    std::array<std::size_t, kEnrolImpressions> templates{};
    std::array<std::size_t, kAttemptImpressions> attempts{};
    std::size_t best = 0;  // which template has the highest quality; ties go to the earlier one
};

// The map is ordered by name, so the fingers come out in the same order whatever the order of the
// images. `extracted` must match set.images index for index, because the stored indexes are used
// on both.
std::vector<Finger> FingersOf(const ImageSet &set, std::span<const Extracted> extracted, std::size_t &skipped) {
    std::map<std::string, std::array<std::optional<std::size_t>, kImpressionsUsed>> found;
    for (std::size_t i = 0; i < set.images.size(); ++i) {
        auto &slots = found[set.images[i].finger];
        const int number = set.images[i].impression;
        // Other impression numbers are ignored, though the finger keeps its map entry and is then
        // counted as skipped. If a number occurs twice, the later image takes the slot.
        if (number >= 1 && number <= kImpressionsUsed) slots[number - 1] = i;
    }
    std::vector<Finger> fingers;
    skipped = 0;
    for (const auto &[name, slots] : found) {
        if (!std::ranges::all_of(slots, [](const auto &slot) { return slot.has_value(); })) {
            ++skipped;
            continue;
        }
        Finger finger;
        for (int k = 0; k < kEnrolImpressions; ++k) finger.templates[k] = *slots[k];
        for (int a = 0; a < kAttemptImpressions; ++a) finger.attempts[a] = *slots[kEnrolImpressions + a];
        auto quality = [&](std::size_t t) { return extracted[finger.templates[t]].record[FP_FEATURE_QUALITY_OFFSET]; };
        // The strict comparison keeps the earlier template on a tie: qualities 40, 55, 55 give
        // best = 1.
        for (std::size_t t = 1; t < kEnrolImpressions; ++t)
            if (quality(t) > quality(finger.best)) finger.best = t;
        fingers.push_back(finger);
    }
    return fingers;
}

// Scores of every attempt of every finger against every template of every finger.
class ScoreTable {
public:
    // One flat row of attempts per template. With two fingers a row has 10 attempts and the table
    // 60 cells; cell 37 is row 3, column 7, so finger 1's template 0 against finger 1's attempt 2.
    // Each index writes only its own cell, so the threads need no lock.
    ScoreTable(const std::vector<Finger> &fingers, std::span<const Extracted> extracted, unsigned threads,
               const std::string &what)
        : attempts_(fingers.size() * kAttemptImpressions), scores_(fingers.size() * kEnrolImpressions * attempts_) {
        ParallelFor(scores_.size(), threads, what, [&](std::size_t i) {
            const std::size_t templ = i / attempts_, attempt = i % attempts_;
            const auto &enrolled = extracted[fingers[templ / kEnrolImpressions].templates[templ % kEnrolImpressions]];
            const auto &probe =
                extracted[fingers[attempt / kAttemptImpressions].attempts[attempt % kAttemptImpressions]];
            float similarity = 0;
            // Enrolled record first, as the service compares.
            if (FP_FeatureMatch(enrolled.record.data(), probe.record.data(), &similarity) != 1) similarity = 0;
            scores_[i] = similarity;
        });
    }

    float Score(std::size_t finger, std::size_t templ, std::size_t attemptFinger, std::size_t attempt) const {
        return scores_[(finger * kEnrolImpressions + templ) * attempts_ + attemptFinger * kAttemptImpressions +
                       attempt];
    }

private:
    // Must stay declared before scores_, whose initialiser uses it; members are initialised in
    // declaration order.
    std::size_t attempts_;
    std::vector<float> scores_;
};

// Every set of kAttemptsPerVerification of the attempt numbers, each in increasing order.
std::vector<std::array<std::size_t, kAttemptsPerVerification>> Verifications() {
    std::vector<std::array<std::size_t, kAttemptsPerVerification>> all;
    std::array<bool, kAttemptImpressions> chosen{};
    // Starts at the greatest arrangement, 11100, so that prev_permutation visits all ten before it
    // returns false. The first two give {0,1,2} and {0,1,3}; starting from 00111 would end after
    // one.
    std::fill(chosen.begin(), chosen.begin() + kAttemptsPerVerification, true);
    do {
        std::array<std::size_t, kAttemptsPerVerification> attempts{};
        std::size_t n = 0;
        for (std::size_t a = 0; a < kAttemptImpressions; ++a)
            if (chosen[a]) attempts[n++] = a;
        all.push_back(attempts);
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    return all;
}

bool Passes(float score) { return score > kVerifyThreshold; }

}  // namespace

VerificationFigures CountVerifications(const ImageSet &set, std::span<const Extracted> extracted, unsigned threads) {
    VerificationFigures figures;
    const std::vector<Finger> fingers = FingersOf(set, extracted, figures.skippedFingers);
    figures.fingers = fingers.size();
    const ScoreTable table(fingers, extracted, threads, set.name + ": verifying");
    const auto verifications = Verifications();

    for (std::size_t f = 0; f < fingers.size(); ++f) {
        // The score an attempt reaches under each rule.
        auto best = [&](std::size_t g, std::size_t a) { return table.Score(f, fingers[f].best, g, a); };
        // Takes the highest score over the three templates, so it is at least as high as the score
        // under the other rule.
        auto every = [&](std::size_t g, std::size_t a) {
            float highest = 0;
            for (std::size_t t = 0; t < kEnrolImpressions; ++t) highest = std::max(highest, table.Score(f, t, g, a));
            return highest;
        };
        auto count = [&](RuleFigures &rule, auto score) {
            for (const auto &attempts : verifications)
                rule.admitted += std::ranges::any_of(attempts, [&](std::size_t a) { return Passes(score(f, a)); });
            // Impostor attempts are counted singly, not in groups of three as the genuine ones
            // are.
            for (std::size_t g = 0; g < fingers.size(); ++g) {
                if (g == f) continue;
                for (std::size_t a = 0; a < kAttemptImpressions; ++a) {
                    rule.impostorsAccepted += Passes(score(g, a));
                    rule.highestImpostor = std::max(rule.highestImpostor, score(g, a));
                }
            }
        };
        count(figures.bestTemplate, best);
        count(figures.everyImpression, every);
        figures.verifications += verifications.size();
        // The subtraction cannot wrap, since the loop body needs at least one finger. Four fingers
        // add 15 each, 60 in all.
        figures.impostorAttempts += (fingers.size() - 1) * kAttemptImpressions;
    }
    return figures;
}

}  // namespace fpeval
