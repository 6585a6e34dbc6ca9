// Scalar quantisation of the subbands: variances, bin widths chosen for a bit rate,
// and the quantiser and dequantiser themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wsq/subband_layout.h"
#include "wsq/wavelet_transform.h"

namespace ridgematch::wsq {

struct QuantTable {
    double binCentre = 0.44;                        // C: where a reconstructed value sits in its bin
    std::array<double, kSubbandCount> binWidth{};   // Q_k; 0 for a subband that is not sent
    std::array<double, kSubbandCount> zeroWidth{};  // Z_k, the width of the bin around zero

    bool sent(int subband) const {
        return subband < kCodedSubbandCount && binWidth[static_cast<std::size_t>(subband)] > 0;
    }
};

using SubbandVariances = std::array<double, kCodedSubbandCount>;

SubbandVariances MeasureVariances(const Plane &plane, const SubbandLayout &layout);

// Bin widths that spend about `bitRate` bits per pixel (0 < bitRate <= 8).
QuantTable ChooseBinWidths(const SubbandVariances &variances, double bitRate);

// Widens the bins of subbands whose largest coefficient would get an index beyond
// 16 bits: on images with only a few busy subbands the rate solution asks for bins
// finer than the index range.
void KeepIndicesInRange(const Plane &plane, const SubbandLayout &layout, QuantTable &table);

// Number of coefficients of the sent subbands in [first, end).
std::size_t SentCoefficients(const SubbandLayout &layout, const QuantTable &table, int first, int end);

// The quantised coefficients of the sent subbands, subband by subband in raster order.
std::vector<std::int32_t> Quantise(const Plane &plane, const SubbandLayout &layout, const QuantTable &table);

// Writes the reconstructed coefficients into `plane` (every other sample becomes 0);
// `values` may be shorter than the sent subbands, the rest counts as zero.
void Dequantise(std::span<const std::int32_t> values, const SubbandLayout &layout, const QuantTable &table,
                Plane &plane);

}  // namespace ridgematch::wsq
