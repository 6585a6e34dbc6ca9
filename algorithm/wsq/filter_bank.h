// The wavelet filter pair and the one-dimensional analysis and synthesis of a line
// with whole-sample symmetric extension at both ends.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace ridgematch::wsq {

// A symmetric filter of odd length 2 * half() + 1: taps[0] is the centre tap and
// taps[i] the weight at both +i and -i.
struct SymmetricFilter {
    std::vector<double> taps;

    int half() const { return static_cast<int>(taps.size()) - 1; }
};

// The analysis pair: the low-pass output is centred on even samples, the high-pass
// output on odd ones.
struct FilterBank {
    SymmetricFilter lowpass;
    SymmetricFilter highpass;
};

// The 9/7 biorthogonal pair of the WSQ standard.
const FilterBank &StandardFilterBank();

// Filters the lines of a sample plane in place. A line of n samples (n >= 2)
// becomes ceil(n/2) low-pass followed by floor(n/2) high-pass coefficients, or the
// high-pass part first when `inverted` is set; synthesis undoes exactly that.
class LineFilter {
public:
    explicit LineFilter(const FilterBank &bank);

    // One line of contiguous samples.
    void Analyse(float *line, std::size_t count, bool inverted);
    void Synthesise(float *line, std::size_t count, bool inverted);

    // Every column of a block of `count` rows, each `width` samples long and
    // `rowStride` apart: the same as filtering each column as a line.
    void AnalyseColumns(float *block, std::size_t width, std::size_t count, std::ptrdiff_t rowStride, bool inverted);
    void SynthesiseColumns(float *block, std::size_t width, std::size_t count, std::ptrdiff_t rowStride, bool inverted);

private:
    // A filter whose taps alternate between two sets on even and odd output samples
    // (low- and high-pass in analysis). `rows` repeats tap n along row n, so that a
    // line filters in contiguous passes the compiler can vectorise.
    struct AlternatingFilter {
        std::vector<std::array<float, 2>> taps;  // per offset n: even-sample and odd-sample weight
        std::vector<float> rows;
        std::size_t rowLength = 0;

        void Reserve(std::size_t count);
    };

    // The working line: `count` samples with `margin_` more on each side, which
    // ReflectEnds fills by symmetric extension.
    float *Centre(std::size_t count);
    void ReflectEnds(std::size_t count);
    // Filters the working line into filtered_.
    void Filter(AlternatingFilter &filter, std::size_t count);
    // Filters row i of the `count` rows in block_ into `out`, the rows beyond the
    // ends reflected.
    void FilterBlockRow(const AlternatingFilter &filter, std::size_t i, std::size_t width, std::size_t count,
                        float *out) const;

    int margin_;
    AlternatingFilter analysis_;
    AlternatingFilter synthesis_;
    std::vector<float> extended_;
    std::vector<float> filtered_;
    std::vector<float> block_;
};

}  // namespace ridgematch::wsq
