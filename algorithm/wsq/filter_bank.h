// The wavelet filter pair and the one-dimensional analysis and synthesis of a line
// with whole-sample symmetric extension at both ends.
#pragma once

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

// Filters lines of a sample plane in place. A line of n samples (n >= 2) becomes
// ceil(n/2) low-pass followed by floor(n/2) high-pass coefficients, or the high-pass
// part first when `inverted` is set; synthesis undoes exactly that.
class LineFilter {
public:
    explicit LineFilter(const FilterBank &bank);

    void Analyse(float *line, std::size_t count, std::ptrdiff_t stride, bool inverted);
    void Synthesise(float *line, std::size_t count, std::ptrdiff_t stride, bool inverted);

private:
    // The working line: `count` samples with `margin_` more on each side, which
    // ReflectEnds fills by symmetric extension.
    float *Centre(std::size_t count);
    void ReflectEnds(std::size_t count);

    std::vector<float> lowpass_;    // analysis taps, centre first
    std::vector<float> highpass_;
    std::vector<float> evenSynthesis_;  // synthesis weights for even and odd output samples
    std::vector<float> oddSynthesis_;
    int margin_;
    std::vector<float> extended_;
};

}  // namespace ridgematch::wsq
