/*
 * Checks text and number arguments by kind and answers with a reason phrase, or null when no rule
 * is broken; callers must not free the phrase.
 */
#include "argument_rules.h"

#include <string>

#include "text_units.h"

namespace fpservice {

namespace {

// The longest text of each kind, and the reason a longer one is refused.
struct TextRule {
    ArgumentKind kind;
    std::size_t maxBytes;
    std::string tooLong;

    TextRule(ArgumentKind kind_, std::size_t maxBytes_)
        : kind(kind_), maxBytes(maxBytes_), tooLong("it is longer than " + std::to_string(maxBytes_) + " bytes") {}
};

const TextRule *RuleFor(ArgumentKind kind) {
    // Built on the first call and kept until exit, because TextProblem returns a pointer into
    // tooLong.
    static const TextRule kRules[] = {
        {ArgumentKind::kUserId, kUserIdMaxBytes},
        {ArgumentKind::kFingerName, kFingerNameMaxBytes},
        {ArgumentKind::kPath, kPathMaxBytes},
    };
    for (const TextRule &rule : kRules)
        if (rule.kind == kind) return &rule;
    // A kind without a text rule, such as kTryCount, ends here, and TextProblem then raises no
    // objection.
    return nullptr;
}

}  // namespace

bool HasControlOrInvalid(std::string_view text) {
    return !ForEachTextUnit(text, [](const TextUnit &unit) { return unit.IsPlain(); });
}

const char *TextProblem(ArgumentKind kind, std::string_view text) {
    const TextRule *rule = RuleFor(kind);
    if (rule == nullptr) return nullptr;
    if (text.empty()) return "it is empty";
    // Bytes count, not characters: a two-byte UTF-8 letter uses two. A text of exactly maxBytes
    // passes, and a longer one is refused before its contents are scanned.
    if (text.size() > rule->maxBytes) return rule->tooLong.c_str();
    if (HasControlOrInvalid(text)) return "it holds a control character or is not UTF-8";
    return nullptr;
}

const char *NumberProblem(ArgumentKind kind, int value) {
    static const std::string kTryCountRange =
        "it is not between " + std::to_string(kTryCountMin) + " and " + std::to_string(kTryCountMax);
    // Both limits are themselves accepted; for another kind any value gives null.
    if (kind == ArgumentKind::kTryCount && (value < kTryCountMin || value > kTryCountMax))
        return kTryCountRange.c_str();
    return nullptr;
}

}  // namespace fpservice
