// Verification error rates from genuine and impostor scores, as the Fingerprint
// Verification Competitions define them: a comparison is a match when its score
// is at least the threshold.
#pragma once

#include <span>
#include <vector>

namespace fpeval {

struct OperatingPoint {
    double threshold;
    double fmr;   // share of impostor scores >= threshold
    double fnmr;  // share of genuine scores < threshold
};

struct ErrorRates {
    double eer = 0;     // equal error rate (middle of the FVC interval)
    double eerLow = 0;  // the interval the EER lies in
    double eerHigh = 0;
    double fmr100 = 0;                  // lowest FNMR with FMR <= 1%
    double fmr1000 = 0;                 // lowest FNMR with FMR <= 0.1%
    double fmrZero = 0;                 // lowest FNMR with FMR = 0
    std::vector<OperatingPoint> curve;  // every distinct threshold, ascending, then one above all scores
};

// Both spans must be non-empty.
ErrorRates ComputeErrorRates(std::span<const double> genuine, std::span<const double> impostor);

}  // namespace fpeval
