// libFuzzer: FP_ImageMatch of an image and a feature record from outside. Every call
// extracts the image's features, so the image is drawn from a short part of the input
// (see phase_print.h) and the last one drawn is kept for inputs that only change the
// record. Input: one byte whose low bit asks for a right check byte on the record, the
// print's bytes, then the 512-byte record.
#include <algorithm>
#include <array>
#include <vector>

#include "phase_print.h"
#include "record_input.h"
#include "ridgematch.h"

namespace {

const std::vector<std::uint8_t> &Image(const std::array<std::uint8_t, fuzzing::kPhasePrintBytes> &print) {
    static std::array<std::uint8_t, fuzzing::kPhasePrintBytes> drawnFrom{};
    static std::vector<std::uint8_t> image;
    if (image.empty() || print != drawnFrom) {
        image = fuzzing::PhasePrint(print);
        drawnFrom = print;
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FP_Begin() == 1 ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    const auto sealing = fuzzing::Take<1>(input)[0];
    const auto print = fuzzing::Take<fuzzing::kPhasePrintBytes>(input);
    auto record = fuzzing::Take<FP_FEATURE_SIZE>(input);
    if (sealing & 1) fuzzing::Seal(record, FP_FEATURE_SIZE - 1);
    float similarity = -1;
    const int result = FP_ImageMatch(Image(print).data(), record.data(), &similarity);
    const bool similarityFits = result == 1 ? similarity >= 0 && similarity <= 1 : similarity == 0;
    if (!similarityFits || (result != 1 && result != -1 && result != -2 && result != -9)) __builtin_trap();
    return 0;
}
