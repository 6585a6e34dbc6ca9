// libFuzzer: two feature records from outside into FP_FeatureMatch. Input: one byte
// whose low two bits ask for a right check byte on the query and the template, then
// the two 512-byte records.
#include "record_input.h"
#include "ridgematch.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FP_Begin() == 1 ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    const auto sealing = fuzzing::Take<1>(input)[0];
    auto query = fuzzing::Take<FP_FEATURE_SIZE>(input), templ = fuzzing::Take<FP_FEATURE_SIZE>(input);
    if (sealing & 1) fuzzing::Seal(query, FP_FEATURE_SIZE - 1);
    if (sealing & 2) fuzzing::Seal(templ, FP_FEATURE_SIZE - 1);
    float similarity = -1;
    const int result = FP_FeatureMatch(query.data(), templ.data(), &similarity);
    const bool similarityFits = result == 1 ? similarity >= 0 && similarity <= 1 : similarity == 0;
    if (!similarityFits || (result != 1 && result != -1 && result != -3)) __builtin_trap();
    return 0;
}
