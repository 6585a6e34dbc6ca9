// Orientation field and foreground of the image being processed. The background
// flags come from the ridge activity of the contrast-enhanced image; the
// orientations are measured again on a binarised copy of the ridge-smoothed image,
// which follows the ridges more closely than the grey image.
#include <algorithm>
#include <cstdlib>

#include "extract/orientation_field.h"
#include "extract/stages.h"

namespace ridgematch {
namespace {

// A point is background when its 11 x 11 window averages below 240 activity or
// below 432 strength per point.
int OrientationWithBackground(ConstImage enhanced, GridMap map) {
    OrientationMeasures measures(true);
    if (!measures) return kNoMemory;
    measures.Compute(enhanced);
    const std::array<const std::int32_t *, 5> channels{measures[kMeasureA], measures[kMeasureB], measures[kMeasureC],
                                                       measures[kMeasureD], measures[kMeasureE]};
    return ForEachGridWindow(channels, 5, [&](int index, const std::array<std::int32_t, 5> &s, int n) {
        const int o = OrientationFromSums(s[kMeasureA], s[kMeasureB], s[kMeasureC], s[kMeasureD]);
        const int strength =
            std::abs(s[kMeasureA]) + std::abs(s[kMeasureB]) + std::abs(s[kMeasureC]) + std::abs(s[kMeasureD]);
        const bool background = s[kMeasureE] < 240 * n || strength < 432 * n;
        map[index] = static_cast<std::uint8_t>(background ? (o | kBackgroundFlag) : o);
    });
}

// Binarises the image against the mean of its 7 x 7 and 15 x 15 means.
int BinariseAgainstMeans(Image image) {
    WorkBuffer<std::uint8_t> mean7(kImageSize), mean15(kImageSize);
    if (!mean7 || !mean15) return kNoMemory;
    std::copy(image.begin(), image.end(), mean7.data());
    std::copy(image.begin(), image.end(), mean15.data());
    if (int result = Smoothing2n1x2n1(Image(mean7.data(), kImageSize), 3)) return result;
    if (int result = Smoothing2n1x2n1(Image(mean15.data(), kImageSize), 7)) return result;
    for (int i = 0; i < kImageSize; ++i) image[i] = 2 * image[i] < mean7[i] + mean15[i] ? kBlack : kWhite;
    return 0;
}

}  // namespace

int AnaFpImageAA(ConstImage smoothed, ConstImage enhanced, GridMap map) {
    if (int result = OrientationWithBackground(enhanced, map)) return result;
    if (int result = SmoothBackgroundFlags(map)) return result;

    WorkBuffer<std::uint8_t> ridges(kImageSize);
    WorkBuffer<std::uint8_t> binaryOrientation(kGridPoints);
    if (!ridges || !binaryOrientation) return kNoMemory;
    Image ridgeImage(ridges.data(), kImageSize);
    std::copy(smoothed.begin(), smoothed.end(), ridges.data());
    if (int result = SmoothRidgeA(ridgeImage, map)) return result;
    if (int result = BinariseAgainstMeans(ridgeImage)) return result;
    if (int result = FindDirB(ridgeImage, GridMap(binaryOrientation.data(), kGridPoints))) return result;
    MixAnaDataA(kGridPoints, binaryOrientation.data(), map.data(), 1);
    return 0;
}

void MixAnaDataA(int count, std::uint8_t *a, std::uint8_t *b, int direction) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t mixed = static_cast<std::uint8_t>((b[i] & kBackgroundFlag) | (a[i] & kOrientationMask));
        (direction == 0 ? a[i] : b[i]) = mixed;
    }
}

}  // namespace ridgematch
