/*
 * Chooses how coarsely each wavelet subband is quantised and converts between coefficients and
 * integer indices. MeasureVariances feeds ChooseBinWidths, which solves for bin widths that meet a
 * bit rate; KeepIndicesInRange may then widen some of them. Quantise and Dequantise must be given
 * the same layout and table, because the index list carries no subband boundaries: both walk the
 * sent subbands in ascending order, row by row.
 */
#include "wsq/quantiser.h"

#include <algorithm>
#include <cmath>

namespace ridgematch::wsq {
namespace {

// Being above 1, it also keeps the logarithm that ChooseBinWidths divides by positive.
constexpr double kMinimumVariance = 1.01;        // quieter subbands are not sent
constexpr double kCentralVarianceFloor = 20000;  // below it, the coarsest subbands are measured whole
constexpr double kZeroBinRatio = 1.2;            // Z_k = 1.2 Q_k
constexpr double kMaxBinsPerDeviation = 5;       // a bin wider than 5 sigma leaves the rate solution

// Weights that widen the bins of the level-two detail subbands 52..59.
constexpr std::array<double, 8> kDetailWeights{1.32, 1.08, 1.42, 1.08, 1.32, 1.42, 1.08, 1.08};

// The share of the image a subband stands for.
double AreaFraction(int k) { return k < 4 ? 1.0 / 1024 : k < 51 ? 1.0 / 256 : 1.0 / 16; }

double Variance(const Plane &plane, const Rect &r) {
    const double n = r.area();
    // A single sample has no sample variance (n - 1 would be 0); the 0 returned here puts the
    // subband below kMinimumVariance.
    if (n < 2) return 0;
    double sum = 0, squares = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const float *row = plane.row(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            sum += row[x];
            squares += double(row[x]) * row[x];
        }
    }
    return (squares - sum * sum / n) / (n - 1);
}

// The middle of a subband, away from the borders the symmetric extension shapes.
Rect Central(const Rect &r) { return {r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16}; }

// The zero bin reaches halfZero to both sides, and bins of binWidth follow outwards. With binWidth
// 10 and halfZero 6, a value of 6 gives 0, 6.5 gives 1, 16 gives 2 and -16 gives -2.
std::int32_t QuantiseOne(float value, double binWidth, double halfZero) {
    const double magnitude = std::fabs(double(value));
    if (magnitude <= halfZero) return 0;
    const auto index = static_cast<std::int32_t>(std::floor((magnitude - halfZero) / binWidth) + 1);
    return value > 0 ? index : -index;
}

}  // namespace

SubbandVariances MeasureVariances(const Plane &plane, const SubbandLayout &layout) {
    SubbandVariances variances{};
    for (int k = 0; k < 4; ++k) variances[k] = Variance(plane, Central(layout.subbands[k]));
    // The choice applies to all coded subbands, not just these four. When the sum is low, the loop
    // restarts at 0 and overwrites the four central measurements; otherwise they stand and it goes
    // on from 4.
    const bool wholeSubbands = variances[0] + variances[1] + variances[2] + variances[3] < kCentralVarianceFloor;
    for (int k = wholeSubbands ? 0 : 4; k < kCodedSubbandCount; ++k) {
        const Rect &r = layout.subbands[static_cast<std::size_t>(k)];
        variances[static_cast<std::size_t>(k)] = Variance(plane, wholeSubbands ? r : Central(r));
    }
    return variances;
}

QuantTable ChooseBinWidths(const SubbandVariances &variances, double bitRate) {
    std::array<double, kCodedSubbandCount> relative{};  // Q'_k
    std::vector<int> active;
    for (int k = 0; k < kCodedSubbandCount; ++k) {
        const double variance = variances[static_cast<std::size_t>(k)];
        if (variance < kMinimumVariance) continue;
        // The weight divides, so at variance 100 a weight of 1 gives a relative width of 2.17 and
        // a weight of 1.08 gives 2.01.
        const double weight = k >= 52 ? kDetailWeights[static_cast<std::size_t>(k - 52)] : 1.0;
        relative[static_cast<std::size_t>(k)] = k < 4 ? 1.0 : 10.0 / (weight * std::log(variance));
        active.push_back(k);
    }
    QuantTable table;
    if (active.empty()) return table;
    // Copied now because `active` shrinks in the loop below.
    const std::vector<int> eligible = active;

    // Solve for the scale q that meets the rate over the active subbands; subbands
    // whose bins come out wider than five deviations carry no information and leave.
    double q = 0;
    for (;;) {
        double areaSum = 0, logProduct = 0;
        for (int k : active) {
            const auto i = static_cast<std::size_t>(k);
            areaSum += AreaFraction(k);
            logProduct += AreaFraction(k) * (0.5 * std::log(variances[i]) - std::log(relative[i]));
        }
        // This q makes the sum of AreaFraction * log2(5 * sigma / width) over the active subbands
        // equal bitRate, where width is relative / q. A higher rate raises q and so narrows the
        // bins. A width of exactly 5 sigma adds nothing to the sum and a wider one would count
        // negatively, which is why the test below drops such subbands.
        q = std::exp2(bitRate / areaSum - 1) / 2.5 / std::exp(logProduct / areaSum);
        std::vector<int> kept;
        for (int k : active) {
            const auto i = static_cast<std::size_t>(k);
            if (relative[i] / q < kMaxBinsPerDeviation * std::sqrt(variances[i])) kept.push_back(k);
        }
        // Subbands only ever leave, so the loop ends. Stopping when none would be kept retains the
        // last q and avoids dividing by an areaSum of 0.
        if (kept.size() == active.size() || kept.empty()) break;
        active = std::move(kept);
    }
    // Every eligible subband is sent, also those that left the rate solution.
    for (int k : eligible) {
        const auto i = static_cast<std::size_t>(k);
        table.binWidth[i] = relative[i] / q;
        table.zeroWidth[i] = kZeroBinRatio * table.binWidth[i];
    }
    return table;
}

// Needs to run before the table is written or used by Quantise, so that both sides work with the
// widened bins.
void KeepIndicesInRange(const Plane &plane, const SubbandLayout &layout, QuantTable &table) {
    constexpr double kLargestIndex = 32000;  // standard decoders hold indices in 16 signed bits
    for (int k = 0; k < kCodedSubbandCount; ++k) {
        if (!table.sent(k)) continue;
        const Rect &r = layout.subbands[static_cast<std::size_t>(k)];
        float largest = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) largest = std::max(largest, std::fabs(plane.row(y)[x]));
        double &binWidth = table.binWidth[static_cast<std::size_t>(k)];
        if (largest / binWidth > kLargestIndex) {
            // For a largest magnitude of 64000 and a bin width of 1, the width becomes 2 and the
            // zero bin 2.4, which puts that sample at index 32000.
            binWidth = largest / kLargestIndex;
            table.zeroWidth[static_cast<std::size_t>(k)] = kZeroBinRatio * binWidth;
        }
    }
}

// Counts over the half-open range from `first` up to but not including `end`.
std::size_t SentCoefficients(const SubbandLayout &layout, const QuantTable &table, int first, int end) {
    std::size_t count = 0;
    for (int k = first; k < end; ++k)
        if (table.sent(k)) count += static_cast<std::size_t>(layout.subbands[static_cast<std::size_t>(k)].area());
    return count;
}

std::vector<std::int32_t> Quantise(const Plane &plane, const SubbandLayout &layout, const QuantTable &table) {
    std::vector<std::int32_t> values;
    values.reserve(SentCoefficients(layout, table, 0, kCodedSubbandCount));
    for (int k = 0; k < kCodedSubbandCount; ++k) {
        if (!table.sent(k)) continue;
        const auto i = static_cast<std::size_t>(k);
        const Rect &r = layout.subbands[i];
        const double binWidth = table.binWidth[i], halfZero = table.zeroWidth[i] / 2;
        for (int y = r.y; y < r.y + r.height; ++y) {
            const float *row = plane.row(y);
            for (int x = r.x; x < r.x + r.width; ++x) values.push_back(QuantiseOne(row[x], binWidth, halfZero));
        }
    }
    return values;
}

void Dequantise(std::span<const std::int32_t> values, const SubbandLayout &layout, const QuantTable &table,
                Plane &plane) {
    // Unsent subbands and samples with index 0 are never written below, so they rely on this fill.
    // The plane must already have the size the layout describes.
    std::fill(plane.samples.begin(), plane.samples.end(), 0.0f);
    std::size_t next = 0;
    for (int k = 0; k < kCodedSubbandCount; ++k) {
        if (!table.sent(k)) continue;
        const auto i = static_cast<std::size_t>(k);
        const Rect &r = layout.subbands[i];
        const double binWidth = table.binWidth[i], halfZero = table.zeroWidth[i] / 2, centre = table.binCentre;
        for (int y = r.y; y < r.y + r.height; ++y) {
            float *row = plane.row(y);
            for (int x = r.x; x < r.x + r.width && next < values.size(); ++x) {
                // A positive index p lands (1 - centre) of the way into its bin. With width 10,
                // half zero bin 6 and centre 0.44, index 2 covers 16 to 26 and gives 10 * 1.56 + 6
                // = 21.6. If `values` runs out early, the remaining samples stay 0.
                const std::int32_t p = values[next++];
                if (p > 0)
                    row[x] = static_cast<float>(binWidth * (p - centre) + halfZero);
                else if (p < 0)
                    row[x] = static_cast<float>(binWidth * (p + centre) - halfZero);
            }
        }
    }
}

}  // namespace ridgematch::wsq
