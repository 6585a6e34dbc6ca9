// Templates compared with each other and with a list of records, and the format check
// of template data.
#include <span>
#include <string>

#include "codes/result_codes.h"
#include "fingerio/data_utils.h"
#include "fingerio/integration.h"
#include "fingerio/voice_prompt.h"
#include "integration/features.h"
#include "integration/library_state.h"
#include "integration/messages.h"
#include "integration/prompt.h"
#include "integration/texts.h"

namespace fingerio::integration {
namespace {

using result::kBadArgument;
using result::kLibraryExtractionFailed;
using result::kNoFeature;

constexpr int kRecord = FP_FEATURE_SIZE;
// A similarity above this ends the library search; exactly 0.6 does not.
constexpr float kLibraryMatch = 0.6f;
constexpr int kLibraryFinger = 11;  // the finger code the search extracts with

// A record whose kind byte and check byte hold.
bool ValidRecord(const unsigned char *record) {
    return record[FP_FEATURE_KIND_OFFSET] == FP_FEATURE_KIND &&
           cal_crc_table(record, FP_FEATURE_CHECK_BYTE_OFFSET) == record[FP_FEATURE_CHECK_BYTE_OFFSET];
}

// The first record of a template text, or an empty text when it holds none.
std::string FirstRecord(const char *text) {
    // Decoding stops after one record, so a second one in the text is neither checked nor
    // returned. A text too short for a full record fails the format check below.
    std::string bytes = DecodeBase64Prefix(text, kRecord);
    int fingers[2] = {0, 0};
    const bool valid = CheckTempFormat(reinterpret_cast<const unsigned char *>(bytes.data()),
                                       static_cast<int>(bytes.size()), fingers) == 0;
    return valid ? bytes : std::string{};
}

// The pointer is valid only while the string lives unchanged, so callers keep the text in a named
// variable.
const std::uint8_t *Bytes(const std::string &text) { return reinterpret_cast<const std::uint8_t *>(text.data()); }

// Sets score only when it returns 0; TemplateMatch therefore starts it at 0.
int CompareTemplates(const char *template1, const char *template2, int &score) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return connected;
    StartAlgorithm();
    const std::string first = FirstRecord(template1), second = FirstRecord(template2);
    if (first.empty() || second.empty()) return kBadArgument;
    const auto similarity = Similarity(Bytes(first), Bytes(second));
    if (!similarity) return kNoFeature;
    // Integer division drops the last digit: 876 permille gives a score of 87.
    score = Permille(*similarity) / 10;
    return 0;
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

// Accepts exactly one record, or at least two, of which the first two are checked; a length in
// between is refused. With two records codes needs two entries. With one, codes[1] is not written,
// so callers preset it, and codes[0] may already be set when the second record fails.
int CheckTempFormat(const unsigned char *data, int length, int *codes) {
    if (!data || length < kRecord || !ValidRecord(data)) return kBadArgument;
    if (codes) codes[0] = data[FP_FEATURE_FINGER_CODE_OFFSET];
    if (length == kRecord) return 0;
    if (length < 2 * kRecord || !ValidRecord(data + kRecord)) return kBadArgument;
    if (codes) codes[1] = data[kRecord + FP_FEATURE_FINGER_CODE_OFFSET];
    return 0;
}

int TemplateMatch(const char *template1, const char *template2, int *matchScore, char *lpErrMsg) {
    int score = 0;
    const int compared = CompareTemplates(template1, template2, score);
    // A failed comparison hands out score 0 and gives the same failure prompt as a score that is
    // too low.
    if (matchScore) *matchScore = score;
    if (compared == 0 && score > kMatchScoreAbove)
        Prompt(Light::kSuccess, SPEAK_MATCH_SUCCESE);
    else
        Prompt(Light::kFailure, SPEAK_MATCH_FAIL);
    return Report(lpErrMsg, compared);
}

int MatchFingerLib(const unsigned char *pFPImageData, const unsigned char *FPLib, int FPLibNums, int *index,
                   float *score) {
    if (const int connected = CheckDeviceConnect(); connected != 0) return connected;
    StartAlgorithm();
    FeatureRecord live{};
    // The span takes its size on trust: pFPImageData must point to FP_IMAGE_SIZE bytes.
    if (!pFPImageData ||
        !Extract(std::span<const std::uint8_t, FP_IMAGE_SIZE>(pFPImageData, FP_IMAGE_SIZE), kLibraryFinger, live))
        return kLibraryExtractionFailed;
    int best = 0;
    float bestSimilarity = 0.0f;
    // Takes the first record above kLibraryMatch, not the best of the whole list: similarities
    // 0.5, 0.7, 0.9 give index 1 and score 0.7. If none passes, the best one seen is reported, and
    // an empty or null library gives index 0 with score 0, so callers must judge by the score.
    for (int i = 0; FPLib && i < FPLibNums && bestSimilarity <= kLibraryMatch; ++i) {
        // The index is widened before the multiplication so that the offset into a large library
        // does not overflow an int. A failed comparison counts as similarity 0.
        const float similarity = Similarity(live.data(), FPLib + static_cast<std::size_t>(i) * kRecord).value_or(0.0f);
        if (similarity > bestSimilarity) {
            best = i;
            bestSimilarity = similarity;
        }
    }
    if (index) *index = best;
    if (score) *score = bestSimilarity;
    return 0;
}

int MakeFpLib(const char *, char *) { return 0; }

}  // extern "C"
