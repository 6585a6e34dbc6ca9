// A bank of oriented band-pass (Gabor) kernels, one per quantised ridge direction
// and period, in 16-bit fixed point so that filtering is exact integer arithmetic:
// fast, and the same on every machine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace fpsynth {

class GaborBank {
public:
    static constexpr int kRadius = 7;
    static constexpr int kRows = 2 * kRadius + 1;
    // One zero column pads each row to 16 taps, a whole number of vector lanes.
    static constexpr int kColumns = 16;
    static constexpr int kTaps = kRows * kColumns;
    static constexpr int kOrientations = 32;
    static constexpr double kFirstPeriod = 7.5;
    static constexpr double kPeriodStep = 0.25;
    static constexpr int kPeriods = 17;  // 7.5 .. 11.5 pixels
    // A kernel's response to a matched sinusoid of amplitude A is A * 2^kShift.
    static constexpr int kShift = 14;

    // The bank is the same for every print; it is built once.
    static const GaborBank &Instance();

    // Index of the kernel for a ridge direction (radians) and period (pixels).
    static std::uint16_t KernelIndex(double direction, double period);

    // Taps row by row, kColumns per row, centred on tap (kRadius, kRadius).
    std::span<const std::int16_t> Kernel(std::uint16_t index) const {
        return {taps_.data() + static_cast<std::size_t>(index) * kTaps, kTaps};
    }

private:
    GaborBank();
    std::vector<std::int16_t> taps_;
};

}  // namespace fpsynth
