// Local contrast normalisation: each pixel is stretched between its 9 x 9 mean
// minus and plus the mean absolute deviation, which is averaged over a 255 x 255
// window so that it reflects the print as a whole.
#include <cstdlib>

#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "record/memory.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

// multiplier[w] = ceil(255 * 2^16 / w): the error stays below 1 / w for every
// dividend below w because w * w < 2^16.
constexpr ContrastStretchTable MakeContrastStretchTable() {
    ContrastStretchTable table{};
    constexpr std::int64_t scaled = 255LL << ContrastStretchTable::kShift;
    for (int w = 1; w < 256; ++w) table.multiplier[w] = static_cast<std::int32_t>((scaled + w - 1) / w);
    return table;
}

int Stretch(int p, int mean, int deviation, const ContrastStretchTable &table) {
    const int lo = mean > deviation ? mean - deviation : 0;
    const int hi = mean < 255 - deviation ? mean + deviation : 255;
    if (p <= lo) return 0;
    if (p >= hi) return 255;
    return ((p - lo) * table.multiplier[hi - lo]) >> ContrastStretchTable::kShift;
}

int Normalise(Image image) {
    WorkBuffer<std::uint8_t> mean(kImageSize);
    WorkBuffer<std::int32_t> deviation(kImageSize);
    if (!mean || !deviation) return kNoMemory;
    std::copy(image.begin(), image.end(), mean.data());
    if (int result = Smoothing2n1x2n1(Image(mean.data(), kImageSize), 4)) return result;
    for (int i = 0; i < kImageSize; ++i) deviation[i] = std::abs(image[i] - mean[i]);
    if (int result = Smoothing2n1x2n1Int(std::span<std::int32_t, kImageSize>(deviation.data(), kImageSize)))
        return result;
    const ContrastStretchTable &table = *ConstantTables().contrastStretch;
    for (int i = 0; i < kImageSize; ++i)
        if (mean[i] > 0) image[i] = static_cast<std::uint8_t>(Stretch(image[i], mean[i], deviation[i], table));
    return 0;
}

}  // namespace

extern constexpr ContrastStretchTable kContrastStretch = MakeContrastStretchTable();

int EnhanceContrast(Image image) {
    if (int result = Normalise(image)) return result;
    return SmoothingA(image);
}

}  // namespace ridgematch
