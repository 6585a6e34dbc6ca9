// Simple measurements of a fingerprint image that say whether it looks like a
// print at all, independent of the project's extractor: where the ridges are,
// how far apart, and how dark against the background.
#pragma once

#include "imagefile/image_file.h"

namespace synthtest {

struct PrintStatistics {
    double foregroundShare = 0.0;  // share of blocks holding a clear ridge pattern
    double medianPeriod = 0.0;     // ridge period, pixels, median over those blocks
    double contrast = 0.0;         // median spread (10th to 90th percentile) of grey in them
    double meanGrey = 0.0;         // over the whole image
};

PrintStatistics Measure(const imagefile::GreyImage &image);

}  // namespace synthtest
