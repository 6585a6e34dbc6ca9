#include "wsq/filter_bank.h"

#include <algorithm>

namespace ridgematch::wsq {
namespace {

// Whole-sample symmetric reflection about 0 and n - 1 (no repeat of the edge sample),
// folded as often as a long filter on a short line needs.
std::size_t Reflect(std::ptrdiff_t index, std::size_t count) {
    const auto period = static_cast<std::ptrdiff_t>(2 * (count - 1));
    index %= period;
    if (index < 0) index += period;
    return static_cast<std::size_t>(index < static_cast<std::ptrdiff_t>(count) ? index : period - index);
}

// The symmetric filter `taps` centred on x[0].
inline float Apply(const std::vector<float> &taps, const float *x) {
    float sum = taps[0] * x[0];
    for (std::size_t n = 1; n < taps.size(); ++n) sum += taps[n] * (x[-static_cast<std::ptrdiff_t>(n)] + x[n]);
    return sum;
}

std::vector<float> ToFloat(const SymmetricFilter &filter) {
    return {filter.taps.begin(), filter.taps.end()};
}

// Synthesis weight at offset n of an output sample from the coefficient at that
// offset: low-pass coefficients (even positions) weigh (-1)^n h1[n], high-pass ones
// (odd positions) (-1)^n h0[n]. `outputParity` tells which positions are even.
std::vector<float> SynthesisWeights(const FilterBank &bank, int half, int outputParity) {
    std::vector<float> weights(static_cast<std::size_t>(half) + 1, 0.0f);
    for (int n = 0; n <= half; ++n) {
        const bool fromLowpass = (outputParity + n) % 2 == 0;  // position i - n is even
        const SymmetricFilter &source = fromLowpass ? bank.highpass : bank.lowpass;
        if (n > source.half()) continue;
        const double sign = n % 2 == 0 ? 1.0 : -1.0;
        weights[static_cast<std::size_t>(n)] = static_cast<float>(sign * source.taps[static_cast<std::size_t>(n)]);
    }
    return weights;
}

}  // namespace

const FilterBank &StandardFilterBank() {
    static const FilterBank bank{
        {{0.85269867900940344, 0.37740285561265380, -0.11062440441842342, -0.02384946501938000,
          0.03782845550699546}},
        {{0.78848561640566439, -0.41809227322221221, -0.04068941760955844, 0.06453888262893845}},
    };
    return bank;
}

LineFilter::LineFilter(const FilterBank &bank)
    : lowpass_(ToFloat(bank.lowpass)),
      highpass_(ToFloat(bank.highpass)),
      margin_(std::max(bank.lowpass.half(), bank.highpass.half())) {
    evenSynthesis_ = SynthesisWeights(bank, margin_, 0);
    oddSynthesis_ = SynthesisWeights(bank, margin_, 1);
}

float *LineFilter::Centre(std::size_t count) {
    extended_.resize(count + 2 * static_cast<std::size_t>(margin_));
    return extended_.data() + margin_;
}

void LineFilter::ReflectEnds(std::size_t count) {
    float *centre = extended_.data() + margin_;
    const auto last = static_cast<std::ptrdiff_t>(count) - 1;
    for (std::ptrdiff_t i = 1; i <= margin_; ++i) {
        centre[-i] = centre[Reflect(-i, count)];
        centre[last + i] = centre[Reflect(last + i, count)];
    }
}

void LineFilter::Analyse(float *line, std::size_t count, std::ptrdiff_t stride, bool inverted) {
    float *centre = Centre(count);
    for (std::size_t i = 0; i < count; ++i) centre[i] = line[static_cast<std::ptrdiff_t>(i) * stride];
    ReflectEnds(count);
    const std::size_t lowCount = (count + 1) / 2, highCount = count / 2;
    float *low = line + static_cast<std::ptrdiff_t>(inverted ? highCount : 0) * stride;
    float *high = line + static_cast<std::ptrdiff_t>(inverted ? 0 : lowCount) * stride;
    for (std::size_t k = 0; k < lowCount; ++k) low[static_cast<std::ptrdiff_t>(k) * stride] = Apply(lowpass_, centre + 2 * k);
    for (std::size_t k = 0; k < highCount; ++k)
        high[static_cast<std::ptrdiff_t>(k) * stride] = Apply(highpass_, centre + 2 * k + 1);
}

void LineFilter::Synthesise(float *line, std::size_t count, std::ptrdiff_t stride, bool inverted) {
    // Interleave the two halves back onto their sample positions, extend that line
    // like an input line, and let every output sample gather its neighbours.
    float *centre = Centre(count);
    const std::size_t lowCount = (count + 1) / 2, highCount = count / 2;
    const float *low = line + static_cast<std::ptrdiff_t>(inverted ? highCount : 0) * stride;
    const float *high = line + static_cast<std::ptrdiff_t>(inverted ? 0 : lowCount) * stride;
    for (std::size_t k = 0; k < lowCount; ++k) centre[2 * k] = low[static_cast<std::ptrdiff_t>(k) * stride];
    for (std::size_t k = 0; k < highCount; ++k) centre[2 * k + 1] = high[static_cast<std::ptrdiff_t>(k) * stride];
    ReflectEnds(count);
    for (std::size_t i = 0; i < count; ++i)
        line[static_cast<std::ptrdiff_t>(i) * stride] = Apply(i % 2 == 0 ? evenSynthesis_ : oddSynthesis_, centre + i);
}

}  // namespace ridgematch::wsq
