#include "gabor_bank.h"

#include <cmath>

#include "det_math.h"

namespace fpsynth {
namespace {

using detmath::kPi;

// Envelope widths relative to the carrier period: about two ridges across, a
// little shorter along the ridge so that curved ridges still match.
constexpr double kAcrossWidth = 0.48;
constexpr double kAlongWidth = 0.42;
// The window stays flat to this radius and falls to zero one pixel past kRadius.
constexpr double kTaperStart = 6.0;

double Taper(double r) {
    constexpr double end = GaborBank::kRadius + 1.0;
    if (r <= kTaperStart) return 1.0;
    if (r >= end) return 0.0;
    return 0.5 + 0.5 * detmath::Cos(kPi * (r - kTaperStart) / (end - kTaperStart));
}

// Kernel taps in double, kRows x kRows, without normalisation.
std::vector<double> Shape(double direction, double carrier) {
    constexpr int R = GaborBank::kRadius;
    const double cosD = detmath::Cos(direction), sinD = detmath::Sin(direction);
    const double sigmaAcross = kAcrossWidth * carrier, sigmaAlong = kAlongWidth * carrier;
    std::vector<double> envelope(GaborBank::kRows * GaborBank::kRows), wave(envelope.size());
    double envelopeSum = 0.0, waveSum = 0.0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            const double along = dx * cosD + dy * sinD;
            const double across = -dx * sinD + dy * cosD;
            const double e = Taper(std::sqrt(static_cast<double>(dx * dx + dy * dy))) *
                             detmath::Exp(-0.5 * (across * across / (sigmaAcross * sigmaAcross) +
                                                  along * along / (sigmaAlong * sigmaAlong)));
            const std::size_t at = static_cast<std::size_t>(dy + R) * GaborBank::kRows + (dx + R);
            envelope[at] = e;
            wave[at] = detmath::Cos(2.0 * kPi * across / carrier);
            envelopeSum += e;
            waveSum += e * wave[at];
        }
    }
    // No response to a flat image.
    const double dc = waveSum / envelopeSum;
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = envelope[i] * (wave[i] - dc);
    return wave;
}

// Response of a kernel for direction 0 (ridges along x) to ridges of the given
// period: the taps summed along each row weigh a cosine across the rows.
double Response(const std::vector<double> &rowSums, double period) {
    double sum = 0.0;
    for (int dy = -GaborBank::kRadius; dy <= GaborBank::kRadius; ++dy)
        sum += rowSums[dy + GaborBank::kRadius] * detmath::Cos(2.0 * kPi * dy / period);
    return sum;
}

std::vector<double> RowSums(const std::vector<double> &kernel) {
    std::vector<double> sums(GaborBank::kRows, 0.0);
    for (int row = 0; row < GaborBank::kRows; ++row)
        for (int column = 0; column < GaborBank::kRows; ++column) sums[row] += kernel[row * GaborBank::kRows + column];
    return sums;
}

// The period a kernel answers most strongly, by golden-section search.
double PeakPeriod(double carrier) {
    const std::vector<double> sums = RowSums(Shape(0.0, carrier));
    constexpr double ratio = 0.6180339887498949;
    double lo = 4.0, hi = 24.0;
    for (int i = 0; i < 40; ++i) {
        const double a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
        if (Response(sums, a) < Response(sums, b))
            lo = a;
        else
            hi = b;
    }
    return 0.5 * (lo + hi);
}

// A window this small cuts wide kernels short, which pulls their peak to shorter
// periods; the carrier is lengthened until the peak sits on the wanted period.
double CarrierFor(double period) {
    double lo = period, hi = 2.0 * period;
    for (int i = 0; i < 30; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (PeakPeriod(mid) < period)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Unit response to ridges of the wanted period across the kernel's direction.
std::vector<double> MakeKernel(double direction, double period, double carrier) {
    std::vector<double> kernel = Shape(direction, carrier);
    const double gain = Response(RowSums(Shape(0.0, carrier)), period);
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
    for (int p = 0; p < kPeriods; ++p) {
        const double period = kFirstPeriod + p * kPeriodStep;
        const double carrier = CarrierFor(period);
        for (int o = 0; o < kOrientations; ++o) {
            const std::vector<double> kernel = MakeKernel(o * kPi / kOrientations, period, carrier);
            std::int16_t *out = taps_.data() + static_cast<std::size_t>(o * kPeriods + p) * kTaps;
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kRows; ++column)
                    out[row * kColumns + column] =
                        static_cast<std::int16_t>(std::floor(kernel[row * kRows + column] * (1 << kShift) + 0.5));
        }
    }
}

}  // namespace fpsynth
