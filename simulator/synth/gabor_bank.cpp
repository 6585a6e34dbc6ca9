#include "gabor_bank.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

using detmath::kPi;

// Envelope widths relative to the period: about two ridges across, a little
// shorter along the ridge so that curved ridges still match.
constexpr double kAcrossWidth = 0.48;
constexpr double kAlongWidth = 0.42;

std::vector<double> MakeKernel(double direction, double period) {
    constexpr int R = GaborBank::kRadius;
    const double cosD = detmath::Cos(direction), sinD = detmath::Sin(direction);
    const double sigmaAcross = kAcrossWidth * period, sigmaAlong = kAlongWidth * period;
    std::vector<double> envelope(GaborBank::kRows * GaborBank::kRows);
    std::vector<double> carrier(envelope.size());
    double envelopeSum = 0.0, carrierSum = 0.0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            const double along = dx * cosD + dy * sinD;
            const double across = -dx * sinD + dy * cosD;
            // A raised-cosine taper hides the square edge of the support.
            const double r = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            const double taper = r >= R + 1.0 ? 0.0 : 0.5 + 0.5 * detmath::Cos(kPi * r / (R + 1.0));
            const double e = taper * detmath::Exp(-0.5 * (across * across / (sigmaAcross * sigmaAcross) +
                                                         along * along / (sigmaAlong * sigmaAlong)));
            const double c = detmath::Cos(2.0 * kPi * across / period);
            const std::size_t at = static_cast<std::size_t>(dy + R) * GaborBank::kRows + (dx + R);
            envelope[at] = e;
            carrier[at] = c;
            envelopeSum += e;
            carrierSum += e * c;
        }
    }
    // No response to a flat image, unit response to a matched ridge pattern.
    const double dc = carrierSum / envelopeSum;
    std::vector<double> kernel(envelope.size());
    double gain = 0.0;
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        kernel[i] = envelope[i] * (carrier[i] - dc);
        gain += kernel[i] * carrier[i];
    }
    for (double &k : kernel) k /= gain;
    return kernel;
}

}  // namespace

const GaborBank &GaborBank::Instance() {
    static const GaborBank bank;
    return bank;
}

std::uint16_t GaborBank::KernelIndex(double direction, double period) {
    int o = static_cast<int>(std::floor(detmath::WrapHalfTurn(direction) / (kPi / kOrientations) + 0.5));
    if (o >= kOrientations) o -= kOrientations;
    int p = static_cast<int>(std::floor((period - kFirstPeriod) / kPeriodStep + 0.5));
    p = p < 0 ? 0 : (p >= kPeriods ? kPeriods - 1 : p);
    return static_cast<std::uint16_t>(o * kPeriods + p);
}

GaborBank::GaborBank() : taps_(static_cast<std::size_t>(kOrientations) * kPeriods * kTaps, 0) {
    for (int o = 0; o < kOrientations; ++o) {
        for (int p = 0; p < kPeriods; ++p) {
            const std::vector<double> kernel = MakeKernel(o * kPi / kOrientations, kFirstPeriod + p * kPeriodStep);
            std::int16_t *out = taps_.data() + static_cast<std::size_t>(o * kPeriods + p) * kTaps;
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kRows; ++column)
                    out[row * kColumns + column] = static_cast<std::int16_t>(
                        std::floor(kernel[row * kRows + column] * (1 << kShift) + 0.5));
        }
    }
}

}  // namespace fpsynth
