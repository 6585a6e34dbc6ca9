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

// The tap at offset n (either sign) of a symmetric filter, 0 beyond its ends.
double Tap(const SymmetricFilter &filter, int n) {
    return n <= filter.half() ? filter.taps[static_cast<std::size_t>(n)] : 0.0;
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

LineFilter::LineFilter(const FilterBank &bank) : margin_(std::max(bank.lowpass.half(), bank.highpass.half())) {
    // Analysis: the low-pass output sits on even samples, the high-pass on odd ones.
    // Synthesis: an output sample weighs the low-pass coefficient (even position) at
    // offset n by (-1)^n h1[n] and the high-pass one (odd position) by (-1)^n h0[n];
    // an even offset reaches a coefficient of the output sample's own parity.
    for (int n = 0; n <= margin_; ++n) {
        const bool evenOffset = n % 2 == 0;
        const double sign = evenOffset ? 1.0 : -1.0;
        const SymmetricFilter &forEven = evenOffset ? bank.highpass : bank.lowpass;
        const SymmetricFilter &forOdd = evenOffset ? bank.lowpass : bank.highpass;
        analysis_.taps.push_back({static_cast<float>(Tap(bank.lowpass, n)), static_cast<float>(Tap(bank.highpass, n))});
        synthesis_.taps.push_back({static_cast<float>(sign * Tap(forEven, n)), static_cast<float>(sign * Tap(forOdd, n))});
    }
}

float *LineFilter::Centre(std::size_t count) {
    extended_.resize(count + 2 * static_cast<std::size_t>(margin_));
    filtered_.resize(count);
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

void LineFilter::AlternatingFilter::Reserve(std::size_t count) {
    if (count <= rowLength) return;
    rowLength = std::max(count, 2 * rowLength);
    rows.resize(taps.size() * rowLength);
    for (std::size_t n = 0; n < taps.size(); ++n)
        for (std::size_t i = 0; i < rowLength; ++i) rows[n * rowLength + i] = taps[n][i % 2];
}

void LineFilter::Filter(AlternatingFilter &filter, std::size_t count) {
    filter.Reserve(count);
    const float *c = extended_.data() + margin_;
    float *y = filtered_.data();
    const float *w = filter.rows.data();
    for (std::size_t i = 0; i < count; ++i) y[i] = w[i] * c[i];
    for (std::size_t n = 1; n < filter.taps.size(); ++n) {
        w = filter.rows.data() + n * filter.rowLength;
        const float *before = c - n, *after = c + n;
        for (std::size_t i = 0; i < count; ++i) y[i] += w[i] * (before[i] + after[i]);
    }
}

void LineFilter::Analyse(float *line, std::size_t count, std::ptrdiff_t stride, bool inverted) {
    float *centre = Centre(count);
    for (std::size_t i = 0; i < count; ++i) centre[i] = line[static_cast<std::ptrdiff_t>(i) * stride];
    ReflectEnds(count);
    Filter(analysis_, count);
    const std::size_t lowCount = (count + 1) / 2, highCount = count / 2;
    float *low = line + static_cast<std::ptrdiff_t>(inverted ? highCount : 0) * stride;
    float *high = line + static_cast<std::ptrdiff_t>(inverted ? 0 : lowCount) * stride;
    for (std::size_t k = 0; k < lowCount; ++k) low[static_cast<std::ptrdiff_t>(k) * stride] = filtered_[2 * k];
    for (std::size_t k = 0; k < highCount; ++k) high[static_cast<std::ptrdiff_t>(k) * stride] = filtered_[2 * k + 1];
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
    Filter(synthesis_, count);
    for (std::size_t i = 0; i < count; ++i) line[static_cast<std::ptrdiff_t>(i) * stride] = filtered_[i];
}

}  // namespace ridgematch::wsq
