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

// Where the coefficient of sample i of a line is stored after analysis: the even
// samples' low-pass outputs in one half, the odd samples' high-pass outputs in the
// other, the high-pass half first on an inverted line.
class Halves {
public:
    Halves(std::size_t count, bool inverted)
        : lowStart_(inverted ? count / 2 : 0), highStart_(inverted ? 0 : (count + 1) / 2) {}
    std::size_t Position(std::size_t i) const { return (i % 2 == 0 ? lowStart_ : highStart_) + i / 2; }

private:
    std::size_t lowStart_, highStart_;
};

// The tap at offset n (either sign) of a symmetric filter, 0 beyond its ends.
double Tap(const SymmetricFilter &filter, int n) {
    return n <= filter.half() ? filter.taps[static_cast<std::size_t>(n)] : 0.0;
}

}  // namespace

const FilterBank &StandardFilterBank() {
    static const FilterBank bank{
        {{0.85269867900940344, 0.37740285561265380, -0.11062440441842342, -0.02384946501938000, 0.03782845550699546}},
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
        synthesis_.taps.push_back(
            {static_cast<float>(sign * Tap(forEven, n)), static_cast<float>(sign * Tap(forOdd, n))});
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

void LineFilter::Analyse(float *line, std::size_t count, bool inverted) {
    std::copy_n(line, count, Centre(count));
    ReflectEnds(count);
    Filter(analysis_, count);
    const Halves halves(count, inverted);
    for (std::size_t i = 0; i < count; ++i) line[halves.Position(i)] = filtered_[i];
}

void LineFilter::Synthesise(float *line, std::size_t count, bool inverted) {
    // Put the coefficients back onto their sample positions, extend that line like
    // an input line, and let every output sample gather its neighbours.
    float *centre = Centre(count);
    const Halves halves(count, inverted);
    for (std::size_t i = 0; i < count; ++i) centre[i] = line[halves.Position(i)];
    ReflectEnds(count);
    Filter(synthesis_, count);
    std::copy_n(filtered_.data(), count, line);
}

void LineFilter::FilterBlockRow(const AlternatingFilter &filter, std::size_t i, std::size_t width, std::size_t count,
                                float *out) const {
    const auto row = [&](std::ptrdiff_t r) { return block_.data() + Reflect(r, count) * width; };
    const std::size_t parity = i % 2;
    const float *centre = row(static_cast<std::ptrdiff_t>(i));
    const float w0 = filter.taps[0][parity];
    for (std::size_t x = 0; x < width; ++x) out[x] = w0 * centre[x];
    for (std::size_t n = 1; n < filter.taps.size(); ++n) {
        const float *before = row(static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(n));
        const float *after = row(static_cast<std::ptrdiff_t>(i + n));
        const float w = filter.taps[n][parity];
        for (std::size_t x = 0; x < width; ++x) out[x] += w * (before[x] + after[x]);
    }
}

void LineFilter::AnalyseColumns(float *block, std::size_t width, std::size_t count, std::ptrdiff_t rowStride,
                                bool inverted) {
    block_.resize(width * count);
    for (std::size_t r = 0; r < count; ++r)
        std::copy_n(block + static_cast<std::ptrdiff_t>(r) * rowStride, width, block_.data() + r * width);
    const Halves halves(count, inverted);
    for (std::size_t i = 0; i < count; ++i)
        FilterBlockRow(analysis_, i, width, count, block + static_cast<std::ptrdiff_t>(halves.Position(i)) * rowStride);
}

void LineFilter::SynthesiseColumns(float *block, std::size_t width, std::size_t count, std::ptrdiff_t rowStride,
                                   bool inverted) {
    block_.resize(width * count);
    const Halves halves(count, inverted);
    for (std::size_t i = 0; i < count; ++i)
        std::copy_n(block + static_cast<std::ptrdiff_t>(halves.Position(i)) * rowStride, width,
                    block_.data() + i * width);
    for (std::size_t i = 0; i < count; ++i)
        FilterBlockRow(synthesis_, i, width, count, block + static_cast<std::ptrdiff_t>(i) * rowStride);
}

}  // namespace ridgematch::wsq
